#!/usr/bin/env bash
# Lists the virtual operations that the classes of one header introduce and that no class derived
# from them overrides anywhere in the sources: each such operation only pretends to be a hook.
#
#   tools/unoverridden-virtuals.sh framework/handles/Connection.h [source folder...]
#
# Prints "Class::operation  (header:line)" per offender and exits 1 when there is any, 0 when there
# is none. The sources searched are the repository's folders (or the ones given), headers and
# implementation files alike, tests included. It reads the text, not the compiler's view: comments
# and string literals are dropped, classes are matched by name, and an operation counts as
# overridden when a derived class declares one of that name with `override` or `final`.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 HEADER [SOURCE_FOLDER...]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
given="$1"
shift
header="$given"
[[ -f "$header" ]] || header="$root/$given"
if [[ ! -f "$header" ]]; then
  echo "$0: no such header: $given" >&2
  exit 2
fi
if [[ $# -eq 0 ]]; then
  set -- "$root/framework" "$root/mysqlfront" "$root/postgres" "$root/repeater" "$root/tests" "$root/api" \
    "$root/driver" "$root/setup" "$root/platform" "$root/bench" "$root/tools"
fi

exec python3 - "$header" "$@" <<'PYTHON'
import os
import re
import sys

header = os.path.realpath(sys.argv[1])
folders = [f for f in sys.argv[2:] if os.path.isdir(f)]

RAW_STRING = re.compile(r'R"([^(\s]*)\((?:.|\n)*?\)\1"')
TOKEN = re.compile(r'//[^\n]*|/\*(?:.|\n)*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')


def strip(text):
    """The code without comments and literals; line breaks kept so that lines still count."""
    def blank(match):
        return "\n" * match.group(0).count("\n") + ("" if match.group(0).startswith("/") else '""')
    text = RAW_STRING.sub(blank, text)
    return TOKEN.sub(blank, text)


CLASS_HEAD = re.compile(r'\b(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\s*(?:final\s*)?(?::([^{};]*))?$')
NAME = re.compile(r'(~?\w+)\s*$')


class Member:
    def __init__(self, name, virtual, overrides, final, line):
        self.name, self.virtual, self.overrides, self.final, self.line = name, virtual, overrides, final, line


def members(path):
    """Yields (class name, base names, [Member]) for every class body in the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip(f.read())
    scopes = []  # per open brace: [class name, bases, members] or None
    found = []
    start = 0
    for match in re.finditer(r'[{};]', text):
        segment = text[start:match.start()]
        line = text.count("\n", 0, start + max(segment.find("("), 0)) + 1
        start = match.end()
        owner = scopes[-1] if scopes else None
        head = segment.strip()
        # Only the part after the last access specifier belongs to the declaration.
        head = re.sub(r'^.*\b(?:public|protected|private)\s*:(?!:)', '', head, flags=re.S).strip()
        if owner is not None and "(" in head:
            declaration = re.sub(r'\s+', ' ', head)
            before = declaration.split("(", 1)[0]
            if not re.search(r'\boperator\b', before):
                name = NAME.search(before)
                if name:
                    tail = declaration[declaration.rfind(")"):]
                    final = re.search(r'\bfinal\b', tail) is not None
                    owner[2].append(Member(name.group(1), re.search(r'\bvirtual\b', before) is not None,
                                           final or re.search(r'\boverride\b', tail) is not None, final, line))
        if match.group(0) == "{":
            klass = CLASS_HEAD.search(head) if not re.search(r'\benum\b', head) else None
            if klass:
                bases = [re.sub(r'<.*', '', b).split("::")[-1].split()[-1]
                         for b in (klass.group(2) or "").split(",") if b.strip()]
                entry = [klass.group(1), bases, []]
                found.append(entry)
                scopes.append(entry)
            else:
                scopes.append(None)
        elif match.group(0) == "}":
            if scopes:
                scopes.pop()
    return found


classes = {}  # name -> list of (bases, members, path)
for folder in folders:
    for directory, _, files in os.walk(folder):
        for file in files:
            if file.endswith((".h", ".hpp", ".cpp", ".cc")):
                path = os.path.realpath(os.path.join(directory, file))
                for name, bases, body in members(path):
                    classes.setdefault(name, []).append((bases, body, path))
if header not in {p for entries in classes.values() for _, _, p in entries}:
    for name, bases, body in members(header):
        classes.setdefault(name, []).append((bases, body, header))

derived = {}  # base name -> names of classes deriving from it
for name, entries in classes.items():
    for bases, _, _ in entries:
        for base in bases:
            derived.setdefault(base, set()).add(name)


def descendants(name):
    seen, todo = set(), [name]
    while todo:
        for child in derived.get(todo.pop(), ()):
            if child not in seen:
                seen.add(child)
                todo.append(child)
    return seen


offenders = []
for name, entries in sorted(classes.items()):
    for _, body, path in entries:
        if path != header:
            continue
        overridden = {m.name for child in descendants(name) for _, members_, _ in classes[child]
                      for m in members_ if m.overrides}
        for member in body:
            if member.virtual and not member.overrides and not member.name.startswith("~") \
                    and member.name not in overridden:
                offenders.append(f"{name}::{member.name}  ({os.path.relpath(path)}:{member.line})")

for offender in offenders:
    print(offender)
sys.exit(1 if offenders else 0)
PYTHON
