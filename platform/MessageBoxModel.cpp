#include "platform/MessageBoxModel.h"

namespace tarnwell {

MessageBoxModel::MessageBoxModel(std::string caption, std::string text, MessageBoxButtons buttons, MessageBoxIcon icon)
    : DialogModel(kMessageBoxTemplate), buttons_(buttons), icon_(icon) {
  setTitle(std::move(caption));
  addControl(kMessageTextId, ControlKind::Label, std::move(text));
  // The buttons carry no words of their own: a front end labels them in the user's language.
  addControl(kIdOk, ControlKind::Button);
  if (buttons == MessageBoxButtons::OkCancel) addControl(kIdCancel, ControlKind::Button);
  setFocus(kIdOk);
}

bool MessageBoxModel::onCommand(int id, int) {
  if (id == kIdOk) {
    endDialog(kIdOk);
  } else if (id == kIdCancel) {
    // Escape on a box with only OK closes it as OK.
    endDialog(buttons_ == MessageBoxButtons::Ok ? kIdOk : kIdCancel);
  }
  return true;
}

int showMessageBox(DialogHost& host, std::string caption, std::string text, MessageBoxButtons buttons,
                   MessageBoxIcon icon) {
  MessageBoxModel box(std::move(caption), std::move(text), buttons, icon);
  return host.runModal(box);
}

}  // namespace tarnwell
