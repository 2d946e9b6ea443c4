#pragma once
// A program run in a terminal of its own, as a user runs it: a detached tmux session on a private
// tmux server (its socket in a temp dir), keys sent with send-keys and the screen read with
// capture-pane. When the program ends the pane shows "[exit N]" with its exit code.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::test {

class TmuxSession {
 public:
  TmuxSession(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int width = 200,
              int height = 60);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names ("Enter", "Escape", "C-u") or literal characters, as send-keys takes them.
  void keys(const std::vector<std::string>& names);
  // Types the text literally, then Enter.
  void typeLine(const std::string& text);
  // The visible screen, trailing blank lines removed.
  [[nodiscard]] std::string screen() const;
  // Each wait ends when the screen shows what it waits for. The time given only tells a program that
  // hangs from one that is slow (a sanitized build on a busy machine connects and prints in seconds
  // where a plain one takes milliseconds): past it the wait throws with the last screen.
  static constexpr int kHangMs = 180000;
  // Waits until the screen shows `text` and returns the screen.
  std::string waitFor(std::string_view text, int timeoutMs = kHangMs) const;
  // Waits until the screen's last line is `line` (a prompt waiting for input; trailing blanks are not
  // compared) and returns the screen.
  std::string waitForPrompt(std::string_view line, int timeoutMs = kHangMs) const;
  // Waits for the program to end and returns its exit code.
  int waitForExit(int timeoutMs = kHangMs) const;

 private:
  [[nodiscard]] std::vector<std::string> tmux(std::vector<std::string> arguments) const;

  std::filesystem::path dir_;
  std::string socket_;
  std::map<std::string, std::string> env_;
};

// The text as one word for /bin/sh.
[[nodiscard]] std::string shellQuote(std::string_view text);

}  // namespace tarnwell::test
