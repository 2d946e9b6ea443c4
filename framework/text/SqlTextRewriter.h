#pragma once
// SQL text written anew: values put in for parameter markers, tokens replaced outside quoted regions
// and comments. Each rewrite finds its places with SqlTextScanner, so that it agrees with every other
// scan on where regions stand, and writes its result in one pass through SqlTextRewriter.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

// A text copied left to right with edits: the original's bytes up to each edit as they are, then the
// edit's bytes instead of the ones it covers. Edits come in text order and never overlap.
class SqlTextRewriter {
 public:
  explicit SqlTextRewriter(std::string_view text, std::size_t extra = 0) : text_(text) {
    out_.reserve(text.size() + extra);
  }

  // Copies the original from where the last copy or edit ended up to `until`.
  void copyUpTo(std::size_t until) {
    if (until <= copied_) return;
    out_.append(text_, copied_, until - copied_);
    copied_ = until;
  }
  // The original's bytes [at, at + length) written as `replacement`.
  void replace(std::size_t at, std::size_t length, std::string_view replacement) {
    copyUpTo(at);
    out_.append(replacement);
    copied_ = at + length;
  }
  // What is written so far, for an edit that looks at the byte before it or writes more.
  [[nodiscard]] std::string& output() noexcept { return out_; }
  // Where in the original the copy stands.
  [[nodiscard]] std::size_t copied() const noexcept { return copied_; }
  // The rest of the original copied: the rewritten text.
  [[nodiscard]] std::string finish() {
    copyUpTo(text_.size());
    return std::move(out_);
  }

 private:
  std::string_view text_;
  std::string out_;
  std::size_t copied_ = 0;
};

// `text` with the marker at markers[k] replaced by values[k]; markers without a value stay. A blank is
// put between a value and a neighbouring byte that would run into it (a name, a number, a quote, a
// dollar sign, a dot), so that each value stays one value: E? must not turn a string into an E'' string,
// ?? must not join two strings into one.
[[nodiscard]] std::string insertParameterValues(std::string_view text, const std::vector<std::size_t>& markers,
                                                const std::vector<std::string>& values);

// Replaces the first `token` (ASCII case ignored) outside quoted regions and comments by `replacement`;
// when `closingToken` is not empty, its next occurrence outside regions after the match becomes
// `closingReplacement`. A match may begin on the quote that closes a quoted region. Returns true when a
// replacement was made. An empty token is never found.
[[nodiscard]] bool replaceFirstUnquoted(std::string& text, std::string_view token, std::string_view replacement,
                                        std::string_view closingToken, std::string_view closingReplacement,
                                        SqlTextRules rules = kMySQLTextRules);

// Every `token` outside quoted regions and comments replaced as by replaceFirstUnquoted, in one pass over
// the text as given: text that this call inserted is never searched again.
[[nodiscard]] std::string replaceUnquoted(std::string_view text, std::string_view token, std::string_view replacement,
                                          std::string_view closingToken, std::string_view closingReplacement,
                                          SqlTextRules rules = kMySQLTextRules);

}  // namespace tarnwell
