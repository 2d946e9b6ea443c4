#pragma once
// Shows the setup's dialogs in a terminal. A dialog is drawn as text: its title, its visible controls
// in layout order, each control that takes input with a number, and the dialog's buttons with their
// keys (the mnemonic letter of the button's text; Enter for OK and Esc for Cancel when they have
// none). The user types a number to edit or click that control, or a key; Escape cancels. The login
// prompt asks for the user id and then the password, which is not echoed. Texts are printed whole:
// the terminal wraps long lines.
#include <string>
#include <string_view>
#include <vector>

#include "platform/DialogModel.h"
#include "setup/StringResources.h"
#include "setup/program/Terminal.h"

namespace tarnwell {

class LoginDialog;
class MessageBoxModel;

// A button the screen offers with a key.
struct ScreenKey {
  std::string key;  // "N", "Enter", "Esc"
  int id = 0;
  std::string label;
};

// One drawing of a dialog.
struct DialogScreen {
  std::string text;         // every line, each ended by "\n"
  std::vector<int> fields;  // control ids by number (fields[0] is number 1)
  std::vector<ScreenKey> keys;
};

// "&Next >" gives "Next >"; "&&" stands for one "&".
[[nodiscard]] std::string stripMnemonic(std::string_view text);
// The letter after the single "&", upper-cased; 0 when there is none.
[[nodiscard]] char mnemonicLetter(std::string_view text);

// Draws the dialog as the terminal shows it. Buttons with empty texts (message and file boxes) are
// labelled OK and Cancel in the language given. withKeys: the line of the buttons' keys at the end.
[[nodiscard]] DialogScreen drawDialog(const DialogModel& dialog, Language language, bool withKeys = true);

class TerminalDialogHost final : public DialogHost {
 public:
  TerminalDialogHost(Terminal& terminal, Language language);

 protected:
  void present(DialogModel& dialog) override;

 private:
  void presentLogin(LoginDialog& dialog);
  void presentMessageBox(MessageBoxModel& box);
  // Acts on a numbered field: an edit asks for its new text (Escape keeps the old one), a list offers
  // its entries, anything else is clicked.
  void actOn(DialogModel& dialog, const Control& control, std::string_view label);
  void chooseFromList(DialogModel& dialog, const Control& combo, std::string_view label);

  Terminal& terminal_;
  Language language_;
};

}  // namespace tarnwell
