#pragma once
// Where the quoted regions of an SQL text are, by the rules the framework's scanners use, so that the
// rewrites built on top of them agree with replaceUnquoted: single quotes, double quotes and backticks
// open regions, and a backslash keeps a single quote from ending its region.
namespace tarnwell {

class QuoteTracker {
 public:
  // Feeds one byte; true when the byte stands outside every region (a closing quote counts as outside).
  bool step(char c) noexcept {
    if (region_ == 0) {
      if (c == '\'' || c == '"' || c == '`') {
        region_ = c;
        return false;
      }
      return true;
    }
    if (c == region_ && (c != '\'' || !pendingEscape_)) {
      region_ = 0;
      pendingEscape_ = false;
      return true;
    }
    if (pendingEscape_) pendingEscape_ = false;
    else if (c == '\\') pendingEscape_ = true;
    return false;
  }

 private:
  char region_ = 0;
  bool pendingEscape_ = false;
};

}  // namespace tarnwell
