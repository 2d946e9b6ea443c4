/*
 * Turns a dialog model into lines of text and drives it from lines the user types. drawDialog
 * walks the visible controls in layout order, giving each enabled control that takes input the
 * next number in DialogScreen::fields and turning dialog buttons into DialogScreen::keys. present
 * redraws, reads one line and sends a number to actOn or chooseFromList and a key to a click,
 * until the dialog is closed or input ends. Login dialogs and message boxes are recognised by
 * dynamic_cast and run their own loops. Numbers and keys are resolved against the screen last
 * drawn, so every handled input is followed by a redraw.
 */
#include "setup/program/TerminalDialogHost.h"

#include <algorithm>
#include <array>

#include "framework/text/TextUtil.h"
#include "platform/MessageBoxModel.h"
#include "setup/LoginDialog.h"
#include "setup/SetupDialog.h"

namespace tarnwell {

namespace {

// The buttons a dialog closes or turns its pages with: offered as keys, not as numbered fields.
constexpr std::array<int, 6> kDialogButtons = {kIdOk,         kIdCancel,       wizard::kNext,
                                               wizard::kBack, wizard::kFinish, wizard::kCancel};

// Only controls of kind Button count, and only with one of the six ids above. A check box that
// happens to use one of those ids is still drawn as a numbered field.
bool isDialogButton(const Control& control) {
  return control.kind == ControlKind::Button &&
         std::find(kDialogButtons.begin(), kDialogButtons.end(), control.id) != kDialogButtons.end();
}

// A label that names the control after it ("Name:", or the full-width colon of Japanese texts).
bool namesNextControl(std::string_view text) {
  // Tests the last byte for an ASCII colon, or the last three bytes for the multi-byte sequence in
  // the literal. Text shorter than three bytes can match only the ASCII colon.
  return (!text.empty() && text.back() == ':') || (text.size() >= 3 && text.substr(text.size() - 3) == "\xEF\xBC\x9A");
}

// A read-only edit falls out here, so it is drawn with a blank prefix and gets no number. Labels,
// pictures and any other kind reach the default and never take input.
bool takesInput(const Control& control) {
  switch (control.kind) {
    case ControlKind::Edit: return !control.readOnly;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::ComboBox:
    case ControlKind::Button: return true;
    default: return false;
  }
}

// The text drawn after a field's prefix and any merged label. Check boxes and radio buttons carry
// their state in the marker, so their own text loses only its mnemonic ampersands.
std::string valueText(const Control& control) {
  switch (control.kind) {
    case ControlKind::Edit:
      // A typed password is never shown, not even its length.
      if (control.password) return control.text.empty() ? std::string() : std::string("****");
      // Values come from ini files and servers: their control characters are shown, never acted on.
      return printable(control.text, control.multiLine);
    case ControlKind::CheckBox: return std::string(control.checked ? "[x] " : "[ ] ") + stripMnemonic(control.text);
    case ControlKind::RadioButton: return std::string(control.checked ? "(*) " : "( ) ") + stripMnemonic(control.text);
    // Brackets tell a list from a field; an empty list entry still shows where it is.
    case ControlKind::ComboBox: return "[" + printable(control.text) + "]";
    default: return stripMnemonic(control.text);
  }
}

// Strips only spaces and tabs. A line of blanks becomes empty, which present treats like a bare
// Enter.
std::string trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// At most four digits, so std::stoul in present and chooseFromList stays at 9999 or below. "12"
// passes; "00001" (five characters) and "1a" do not, and go to the key lookup instead.
bool allDigits(std::string_view text) {
  return !text.empty() && text.size() <= 4 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keys are separated by three blanks. For example, N/Next and Esc/Cancel give "[N] Next   [Esc]
// Cancel".
std::string keysLine(const std::vector<ScreenKey>& keys) {
  std::string line;
  for (const ScreenKey& key : keys) {
    if (!line.empty()) line += "   ";
    line += "[" + key.key + "] " + key.label;
  }
  return line;
}

}  // namespace

// A lone '&' is dropped, including one at the end, and "&&" yields one '&'. For example, "Save &&
// &Exit" becomes "Save & Exit".
std::string stripMnemonic(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// The loop stops one byte before the end, so a trailing '&' yields 0. "&&" pairs are skipped, so
// "A&&B &Close" gives 'C'. A non-ASCII byte after '&' also yields 0 rather than part of a
// multi-byte letter.
char mnemonicLetter(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i + 1]);
    return c < 0x80 ? static_cast<char>(asciiUpper(c)) : 0;
  }
  return 0;
}

// Writes the title and then one line per drawn control, in order. A label that names the next
// control is held in pendingLabel and prefixed to that control's line instead of standing alone.
DialogScreen drawDialog(const DialogModel& dialog, Language language, bool withKeys) {
  DialogScreen screen;
  std::string& out = screen.text;
  if (!dialog.title().empty()) out += dialog.title() + "\n\n";

  // Hidden controls and pictures are removed before pairing, so a label's "next" control is the
  // next one that is actually drawn.
  std::vector<const Control*> shown;
  for (const Control& control : dialog.controls())
    if (control.visible && control.kind != ControlKind::Picture) shown.push_back(&control);

  std::string pendingLabel;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Control& control = *shown[i];
    // Dialog buttons never become lines or numbers. A disabled one gets no key at all, so typing
    // its letter is reported as no such choice.
    if (isDialogButton(control)) {
      if (!control.enabled) continue;
      ScreenKey key;
      key.id = control.id;
      const char letter = mnemonicLetter(control.text);
      // Precedence: the button's own mnemonic letter, then Enter for OK, then Esc for either
      // cancel id, and otherwise the control id written in decimal.
      if (letter != 0)
        key.key = std::string(1, letter);
      else if (control.id == kIdOk)
        key.key = "Enter";
      else if (control.id == kIdCancel || control.id == wizard::kCancel)
        key.key = "Esc";
      else
        key.key = std::to_string(control.id);
      // Used for buttons with empty text. kIdOk gets the OK string and every other id gets the
      // Cancel string.
      key.label = control.text.empty()
                      ? std::string(loadResourceString(language, control.id == kIdOk ? strings::kOk : strings::kCancel))
                      : stripMnemonic(control.text);
      screen.keys.push_back(std::move(key));
      continue;
    }
    if (control.kind == ControlKind::Label) {
      const std::string text = stripMnemonic(control.text);
      const Control* next = i + 1 < shown.size() ? shown[i + 1] : nullptr;
      // Merges only when the next drawn control is a label, a combo box or a single-line edit, and
      // is not a dialog button. For example, "Name:" followed by an edit draws as " 1) Name:
      // value".
      const bool merges = namesNextControl(text) && next != nullptr && !isDialogButton(*next) &&
                          (next->kind == ControlKind::Label || next->kind == ControlKind::ComboBox ||
                           (next->kind == ControlKind::Edit && !next->multiLine));
      if (merges) {
        pendingLabel = text;
        continue;
      }
      // This label was the target of a merge. For example, "Server:" followed by the label "alpha"
      // draws as "Server: alpha".
      if (!pendingLabel.empty()) {
        out += pendingLabel + " " + text + "\n";
        pendingLabel.clear();
      } else if (!text.empty()) {
        out += text + "\n";
      }
      continue;
    }
    // A read-only multi-line edit is a block of report text. It is printed below its label with no
    // number, and a final newline is added when missing.
    if (control.kind == ControlKind::Edit && control.multiLine && control.readOnly) {
      if (!pendingLabel.empty()) out += pendingLabel + "\n";
      pendingLabel.clear();
      out += control.text;
      if (!control.text.empty() && control.text.back() != '\n') out += '\n';
      continue;
    }
    // Numbers are right-aligned in two columns, so 3 gives " 3) " and 12 gives "12) ". A disabled
    // input field gets "  - " and a control that takes no input gets four blanks. This keeps
    // values aligned up to field 99.
    std::string prefix = "    ";
    if (takesInput(control) && control.enabled) {
      // The field's number is its position in this vector plus one, which is how present looks it
      // up again.
      screen.fields.push_back(control.id);
      const std::string number = std::to_string(screen.fields.size());
      prefix = std::string(number.size() < 2 ? 2 - number.size() : 0, ' ') + number + ") ";
    } else if (takesInput(control)) {
      prefix = "  - ";
    }
    std::string line = prefix;
    if (!pendingLabel.empty()) line += pendingLabel + " ";
    line += valueText(control);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    pendingLabel.clear();
  }
  // A colon label that was last, or was followed by something it could not merge with at the end,
  // is still printed on its own.
  if (!pendingLabel.empty()) out += pendingLabel + "\n";
  // The key line is added only when keys exist and withKeys is set.
  if (withKeys && !screen.keys.empty()) out += "\n" + keysLine(screen.keys) + "\n";
  return screen;
}

TerminalDialogHost::TerminalDialogHost(Terminal& terminal, Language language)
    : terminal_(terminal), language_(language) {}

void TerminalDialogHost::present(DialogModel& dialog) {
  // Both branches return after their own loop; the generic loop below handles every other dialog.
  if (auto* login = dynamic_cast<LoginDialog*>(&dialog)) return presentLogin(*login);
  if (auto* box = dynamic_cast<MessageBoxModel*>(&dialog)) return presentMessageBox(*box);

  std::ostream& out = terminal_.out();
  // Cleared only after an unknown choice, so the error message stays below the previous screen
  // instead of being wiped by clearScreen.
  bool draw = true;
  DialogScreen screen;
  while (!dialog.isClosed()) {
    if (draw) {
      screen = drawDialog(dialog, language_);
      terminal_.clearScreen();
      out << screen.text;
    }
    draw = true;
    const Input input = terminal_.readLine("> ");
    // End of input returns at once and leaves the dialog open; the caller sees isClosed() still
    // false.
    if (input.kind == InputKind::End) return;
    if (input.kind == InputKind::Escape) {
      dialog.pressEscape();
      continue;
    }
    const std::string choice = trim(input.text);
    if (choice.empty()) {
      // Enter presses a button only when it is the button's own key (OK), never a page's Next or Done.
      for (const ScreenKey& key : screen.keys)
        if (key.key == "Enter") {
          dialog.click(key.id);
          break;
        }
      continue;
    }
    // A number outside 1..fields.size(), or one whose control no longer exists, falls through to
    // the no-such-choice message.
    if (allDigits(choice)) {
      const std::size_t number = std::stoul(choice);
      if (number >= 1 && number <= screen.fields.size()) {
        if (const Control* control = dialog.control(screen.fields[number - 1])) {
          // The label the screen showed beside the field names it in the prompt.
          std::string label;
          const auto& controls = dialog.controls();
          for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i].id != control->id) continue;
            // Walks back from the field to the nearest control that was drawn. The label is taken
            // only when that control is a colon label; otherwise the prompt stays "> ". The j-- >
            // 0 form starts at i-1 and stops after index 0.
            for (std::size_t j = i; j-- > 0;) {
              if (!controls[j].visible || controls[j].kind == ControlKind::Picture) continue;
              const std::string text = stripMnemonic(controls[j].text);
              if (controls[j].kind == ControlKind::Label && namesNextControl(text)) label = text;
              break;
            }
            break;
          }
          actOn(dialog, *control, label);
          continue;
        }
      }
    } else {
      // Keys match case-insensitively, so "n" finds "N" and "esc" finds "Esc".
      const auto key = std::find_if(screen.keys.begin(), screen.keys.end(),
                                    [&](const ScreenKey& k) { return equalsNoCase(k.key, choice); });
      if (key != screen.keys.end()) {
        dialog.click(key->id);
        continue;
      }
    }
    out << formatResourceString(language_, strings::kNoSuchChoice, choice) << "\n";
    draw = false;
  }
}

void TerminalDialogHost::actOn(DialogModel& dialog, const Control& control, std::string_view label) {
  // A field's colon label becomes its prompt, for example "Name: ".
  const std::string prompt = label.empty() ? std::string("> ") : std::string(label) + " ";
  switch (control.kind) {
    case ControlKind::Edit: {
      // A password edit starts empty and echoes nothing, so its old value is neither shown nor
      // offered for editing. Only a Line result is typed in, so Escape or End leaves the edit as
      // it was.
      const Input input =
          terminal_.readLine(prompt, control.password ? std::string() : control.text, !control.password);
      if (input.kind == InputKind::Line) dialog.typeText(control.id, input.text);
      return;
    }
    case ControlKind::ComboBox: chooseFromList(dialog, control, prompt); return;
    default: dialog.click(control.id); return;
  }
}

void TerminalDialogHost::chooseFromList(DialogModel& dialog, const Control& combo, std::string_view prompt) {
  std::ostream& out = terminal_.out();
  // Entries are numbered from 1, with the same two-column alignment as fields, and the selected
  // entry is marked with " *".
  for (std::size_t i = 0; i < combo.items.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    out << std::string(number.size() < 2 ? 2 - number.size() : 0, ' ') << number << ") " << printable(combo.items[i])
        << (static_cast<int>(i) == combo.selected ? " *" : "") << "\n";
  }
  // Enter alone keeps what is there; a number chooses an entry; other text is typed where typing is allowed.
  const int id = combo.id;
  const bool editable = combo.editable;
  const std::size_t count = combo.items.size();
  const Input input = terminal_.readLine(prompt);
  if (input.kind != InputKind::Line) return;
  const std::string choice = trim(input.text);
  if (choice.empty()) return;
  // A number within 1..count selects the zero-based entry, so "2" selects index 1. A number
  // outside that range, or any other text, is typed into an editable list as the untrimmed line
  // and is ignored otherwise.
  if (allDigits(choice) && std::stoul(choice) >= 1 && std::stoul(choice) <= count) {
    dialog.selectItem(id, std::stoul(choice) - 1);
  } else if (editable) {
    dialog.typeText(id, input.text);
  }
}

// Only Escape cancels. Any line at all, even an empty one or text, clicks OK.
void TerminalDialogHost::presentMessageBox(MessageBoxModel& box) {
  std::ostream& out = terminal_.out();
  while (!box.isClosed()) {
    const DialogScreen screen = drawDialog(box, language_);
    terminal_.clearScreen();
    out << screen.text;
    const Input input = terminal_.readLine("> ");
    if (input.kind == InputKind::End) return;
    if (input.kind == InputKind::Escape)
      box.pressEscape();
    else
      box.click(kIdOk);
  }
}

// Both answers are read before anything is typed into the dialog, so Escape at the password prompt
// leaves the user field unchanged. If the OK click leaves the dialog open, the loop asks again,
// with the user field as the starting text.
void TerminalDialogHost::presentLogin(LoginDialog& dialog) {
  std::ostream& out = terminal_.out();
  while (!dialog.isClosed()) {
    terminal_.clearScreen();
    out << dialog.title() << "\n\n";
    out << stripMnemonic(dialog.control(LoginDialog::kNameLabel)->text) << " "
        << dialog.control(LoginDialog::kName)->text << "\n";
    const Input user = terminal_.readLine(stripMnemonic(dialog.control(LoginDialog::kUserLabel)->text) + " ",
                                          dialog.control(LoginDialog::kUser)->text);
    if (user.kind == InputKind::End) return;
    if (user.kind == InputKind::Escape) {
      dialog.pressEscape();
      return;
    }
    const Input password =
        terminal_.readLine(stripMnemonic(dialog.control(LoginDialog::kPasswordLabel)->text) + " ", {}, false);
    if (password.kind == InputKind::End) return;
    if (password.kind == InputKind::Escape) {
      dialog.pressEscape();
      return;
    }
    dialog.typeText(LoginDialog::kUser, user.text);
    dialog.typeText(LoginDialog::kPassword, password.text);
    dialog.click(kIdOk);
  }
}

}  // namespace tarnwell
