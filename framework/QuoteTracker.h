#pragma once
// Where the quoted regions of an SQL text are, byte by byte. The marker finder, the token replacers
// and the rewrites built on them all follow these rules, so that a statement's marker count, its
// parameter substitution and its rewriting always agree on what is quoted.
namespace tarnwell {

class QuoteTracker {
 public:
  // Single quotes, double quotes and backticks open regions; inside a single-quoted region `escape`
  // (0 for none) keeps the next byte from closing it.
  explicit QuoteTracker(char escape = '\\') noexcept : escape_(escape) {}

  // Feeds one byte; true when the byte stands outside every region and may start a match
  // (the closing quote of a region counts as outside).
  bool step(char c) noexcept {
    if (region_ == 0) {
      if (c == '\'' || c == '"' || c == '`') {
        region_ = c;
        return false;
      }
      return true;
    }
    // A backslash may hide a single quote, never a double quote or a backtick.
    if (c == region_ && (c != '\'' || !pendingEscape_)) {
      region_ = 0;
      pendingEscape_ = false;
      return true;
    }
    if (pendingEscape_) pendingEscape_ = false;
    else if (escape_ != 0 && c == escape_) pendingEscape_ = true;
    return false;
  }

 private:
  char escape_;
  char region_ = 0;
  bool pendingEscape_ = false;
};

}  // namespace tarnwell
