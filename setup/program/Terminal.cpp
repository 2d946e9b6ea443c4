#include "setup/program/Terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/settings/IniLine.h"

namespace tarnwell {

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kKillLine = 0x15;   // Ctrl-U
constexpr unsigned char kEndOfFile = 0x04;  // Ctrl-D
// Bytes that follow ESC within one key's sequence arrive together; a lone ESC is the key itself.
constexpr int kEscapeSequenceMs = 50;

// The terminal's settings while keys are read one by one, put back on every way out, a signal's too.
struct termios savedModes;
volatile sig_atomic_t rawModeOn = 0;
int rawModeFd = -1;
struct sigaction savedInterrupt, savedTerminate, savedHangup;

void restoreAndReraise(int signal) {
  if (rawModeOn) ::tcsetattr(rawModeFd, TCSANOW, &savedModes);
  rawModeOn = 0;
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigaction(signal, &plain, nullptr);
  ::raise(signal);
}

class RawMode {
 public:
  explicit RawMode(int fd) {
    if (::tcgetattr(fd, &savedModes) != 0) return;
    struct termios raw = savedModes;
    // Line editing and echo are ours; Ctrl-C still interrupts. Keys typed ahead are kept (TCSANOW).
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawModeFd = fd;
    struct sigaction handler {};
    handler.sa_handler = restoreAndReraise;
    ::sigemptyset(&handler.sa_mask);
    ::sigaction(SIGINT, &handler, &savedInterrupt);
    ::sigaction(SIGTERM, &handler, &savedTerminate);
    ::sigaction(SIGHUP, &handler, &savedHangup);
    if (::tcsetattr(fd, TCSANOW, &raw) == 0) rawModeOn = 1;
    active_ = true;
  }
  ~RawMode() {
    if (!active_) return;
    if (rawModeOn) ::tcsetattr(rawModeFd, TCSANOW, &savedModes);
    rawModeOn = 0;
    ::sigaction(SIGINT, &savedInterrupt, nullptr);
    ::sigaction(SIGTERM, &savedTerminate, nullptr);
    ::sigaction(SIGHUP, &savedHangup, nullptr);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  bool active_ = false;
};

// Removes the last UTF-8 character.
void dropLastCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

}  // namespace

std::string printable(std::string_view text, bool keepLineBreaks) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  std::size_t step = 1;
  for (std::size_t i = 0; i < text.size(); i += step) {
    const std::size_t control = terminalControlAt(text, i, step);
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool lineBreak = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    const bool tab = c == '\t' && !keepLineBreaks;
    if ((control == 0 && !tab) || (keepLineBreaks && lineBreak)) {
      out.append(text.substr(i, step));
    } else if (control == 1 || tab) {
      // A C0 control, DEL, or a byte that is no UTF-8.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      // U+0080 to U+009F.
      const unsigned char code = static_cast<unsigned char>(text[i + 1]);
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0x0F];
    }
  }
  return out;
}

Terminal::Terminal(int in, std::ostream& out, bool outputIsTerminal)
    : in_(in), out_(out), inputIsTerminal_(::isatty(in) == 1), outputIsTerminal_(outputIsTerminal) {}

Terminal::~Terminal() = default;

void Terminal::clearScreen() {
  if (outputIsTerminal_) out_ << "\x1b[H\x1b[2J";
}

std::optional<unsigned char> Terminal::readByte(int timeoutMs) {
  if (timeoutMs >= 0) {
    pollfd ready{in_, POLLIN, 0};
    int n;
    while ((n = ::poll(&ready, 1, timeoutMs)) < 0 && errno == EINTR) {}
    if (n <= 0) return std::nullopt;
  }
  unsigned char byte = 0;
  for (;;) {
    const ssize_t got = ::read(in_, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

Input Terminal::readLine(std::string_view prompt, std::string_view initial, bool echo) {
  out_ << prompt;
  if (ended_) {
    out_ << '\n' << std::flush;
    return {InputKind::End, {}};
  }
  if (inputIsTerminal_) return readKeys(initial, echo);
  out_ << std::flush;
  Input input = readWholeLine();
  // What a pipe gives is shown as if typed, so that a log of the session reads the same.
  if (input.kind == InputKind::Line && echo) out_ << input.text;
  out_ << '\n' << std::flush;
  return input;
}

Input Terminal::readWholeLine() {
  for (;;) {
    if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && static_cast<unsigned char>(line.front()) == kEscape) return {InputKind::Escape, {}};
      return {InputKind::Line, std::move(line)};
    }
    char buffer[4096];
    const ssize_t got = ::read(in_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended_ = true;
      if (pending_.empty()) return {InputKind::End, {}};
      // A last line without its line feed still counts.
      pending_ += '\n';
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

Input Terminal::readKeys(std::string_view initial, bool echo) {
  std::string line(echo ? initial : std::string_view());
  // The text a field starts with is selected, as in a dialog's text box: the first character typed
  // replaces it, Backspace removes it, Enter keeps it, a cursor key keeps it for editing.
  bool selected = !line.empty();
  auto erase = [&] {
    if (echo)
      for (std::size_t n = 0; n < line.size(); ++n)
        if ((static_cast<unsigned char>(line[n]) & 0xC0) != 0x80) out_ << "\b \b";
    line.clear();
  };
  auto unselect = [&] {
    if (!selected) return;
    selected = false;
    if (!outputIsTerminal_) return;
    const std::string text = line;
    erase();
    line = text;
    out_ << line << std::flush;
  };
  if (echo) out_ << (selected && outputIsTerminal_ ? "\x1b[7m" + line + "\x1b[0m" : line);
  out_ << std::flush;
  RawMode raw(in_);
  for (;;) {
    const std::optional<unsigned char> key = readByte(-1);
    if (!key) {
      ended_ = true;
      out_ << '\n' << std::flush;
      return {InputKind::End, {}};
    }
    const unsigned char c = *key;
    if (c == '\r' || c == '\n') {
      out_ << '\n' << std::flush;
      return {InputKind::Line, std::move(line)};
    }
    if (c == kEscape) {
      const std::optional<unsigned char> next = readByte(kEscapeSequenceMs);
      if (!next) {
        out_ << '\n' << std::flush;
        return {InputKind::Escape, {}};
      }
      // A cursor or function key: its sequence is read to its end and otherwise ignored.
      if (*next == '[' || *next == 'O') {
        for (std::optional<unsigned char> b = readByte(kEscapeSequenceMs); b; b = readByte(kEscapeSequenceMs))
          if (*b >= 0x40 && *b <= 0x7E) break;
      }
      unselect();
      continue;
    }
    if (c == kEndOfFile && line.empty()) {
      ended_ = true;
      out_ << '\n' << std::flush;
      return {InputKind::End, {}};
    }
    if (c == kKillLine || ((c == kDelete || c == kBackspace) && selected)) {
      erase();
      selected = false;
      out_ << std::flush;
      continue;
    }
    if (c == kDelete || c == kBackspace) {
      if (!line.empty()) {
        dropLastCharacter(line);
        if (echo) out_ << "\b \b" << std::flush;
      }
      continue;
    }
    if (c < 0x20) continue;
    if (selected) {
      erase();
      selected = false;
    }
    line.push_back(static_cast<char>(c));
    if (echo) out_ << static_cast<char>(c) << std::flush;
  }
}

}  // namespace tarnwell
