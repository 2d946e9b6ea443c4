#pragma once
// The setup program's terminal: lines typed by the user, with the Escape key noticed at once and
// passwords read without echo. On a terminal the keys are read one by one (the program edits the line
// itself); from a pipe or a file whole lines are read, and a line starting with ESC counts as Escape.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarnwell {

enum class InputKind { Line, Escape, End };

// A text from an ini file or a server as the terminal may show it: every control character a terminal
// would act on (ESC starting a command, DEL, a C1 control, as UTF-8 or as a stray byte) written as
// \xHH or \u00HH instead, and a TAB, which a line of its own would show as blanks. A multi-line report
// (`keepLineBreaks`) keeps its line breaks and TABs, which lay it out.
[[nodiscard]] std::string printable(std::string_view text, bool keepLineBreaks = false);

struct Input {
  InputKind kind = InputKind::End;
  std::string text;  // the line, for InputKind::Line
};

class Terminal {
 public:
  // in: the descriptor the user types on; out: where the screens go.
  Terminal(int in, std::ostream& out, bool outputIsTerminal);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  [[nodiscard]] bool inputIsTerminal() const noexcept { return inputIsTerminal_; }
  [[nodiscard]] std::ostream& out() noexcept { return out_; }

  // Shows the prompt and reads one line, starting from `initial`, shown selected: typing replaces it,
  // Enter keeps it, a cursor key keeps it for editing. Without echo nothing of what is typed is
  // shown, not even its length.
  [[nodiscard]] Input readLine(std::string_view prompt, std::string_view initial = {}, bool echo = true);

  // A fresh screen before a dialog is drawn; nothing when the output is not a terminal.
  void clearScreen();

 private:
  [[nodiscard]] Input readKeys(std::string_view initial, bool echo);
  [[nodiscard]] Input readWholeLine();
  [[nodiscard]] std::optional<unsigned char> readByte(int timeoutMs);

  int in_;
  std::ostream& out_;
  bool inputIsTerminal_;
  bool outputIsTerminal_;
  std::string pending_;  // bytes read past a line when reading whole lines
  bool ended_ = false;
};

}  // namespace tarnwell
