#!/bin/sh
# Lists the virtual member functions a header declares that no class deriving from it overrides.
#
#   tools/unoverridden-virtuals.sh HEADER [FOLDER...]
#
# A virtual function of a class declared in HEADER (one declared `virtual`, or an `override` not
# marked `final`) counts as overridden when a class deriving from that class, directly or not,
# declares it `override` or `final` in a source under the folders (default: the folders the driver
# and the setup program are built from). Prints "Class::function" for each one that is not and
# exits 1 when there is any. The tests and the benches are not among the default folders: a virtual
# that only a test's stand-in overrides is still one that no part of the driver answers.
# A reading of the text, not of the language: enough for this house's way of writing classes.
here=$(cd "$(dirname "$0")/.." && pwd)
header=$1
[ -n "$header" ] && [ -f "$header" ] || { echo "usage: $0 HEADER [FOLDER...]" >&2; exit 2; }
shift
[ $# -gt 0 ] || set -- "$here/framework" "$here/api" "$here/mysqlfront" "$here/dialect" "$here/postgres" \
  "$here/repeater" "$here/driver" "$here/setup" "$here/platform"
exec perl -e '
use strict; use warnings; use File::Find;
my $header = shift;
my ($paren) = qr/(\((?:[^()]++|(?-1))*\))/;
sub text_of { local $/; open my $f, "<", $_[0] or die "$_[0]: $!"; my $t = <$f>;
  $t =~ s{//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\x27(?:\\.|[^\x27\\\n])*\x27}{ }gs; $t }
# The classes of a text: name => [bases, body].
sub classes_of { my $t = shift; my %c;
  while ($t =~ /\b(?:class|struct)\s+(\w+)(?:\s+final)?\s*(:[^{;]*)?\{/g) {
    my ($name, $bases, $start, $depth) = ($1, $2 // "", pos($t), 1);
    my $i = $start;
    while ($depth && $i < length $t) { my $ch = substr($t, $i++, 1); $depth++ if $ch eq "{"; $depth-- if $ch eq "}"; }
    $bases =~ s/<[^<>]*>//g;
    my @bases = grep { !/^(public|protected|private|virtual|tarnwell)$/ } ($bases =~ /(\w+)/g);
    $c{$name} = [\@bases, substr($t, $start, $i - $start)];
    pos($t) = $start; }
  %c }
my %mine = classes_of(text_of($header));
my %all;
find({ no_chdir => 1, wanted => sub { return unless /\.(h|hpp|cpp|cc)$/;
  my %c = classes_of(text_of($_)); for my $n (keys %c) { push @{$all{$n}}, $c{$n} } } }, @ARGV);
my $bad = 0;
for my $root (sort keys %mine) {
  my @virtuals;
  my $body = $mine{$root}[1];
  while ($body =~ /\bvirtual\b[^;{}()~]*?(~?\b\w+)\s*$paren/g) { push @virtuals, $1 }
  while ($body =~ /\b(\w+)\s*$paren\s*(?:const\s*)?(?:noexcept\s*)?override\b/g) { push @virtuals, $1 }
  # Every class deriving from $root, directly or not, and the functions they override.
  my (%derived, %overridden); my @queue = ($root);
  while (my $base = shift @queue) {
    for my $name (keys %all) { next if $derived{$name};
      for my $c (@{$all{$name}}) { next unless grep { $_ eq $base } @{$c->[0]};
        $derived{$name} = 1; push @queue, $name;
        $overridden{$1} = 1 while $c->[1] =~ /\b(\w+)\s*$paren\s*(?:const\s*)?(?:noexcept\s*)?(?:override|final)\b/g; } } }
  my %seen;
  for my $v (@virtuals) { next if $v =~ /^~/ || $seen{$v}++ || $overridden{$v};
    print "$root\::$v\n"; $bad = 1; } }
exit $bad;
' "$header" "$@"
