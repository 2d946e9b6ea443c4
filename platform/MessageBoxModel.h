#pragma once
// A message box: one text, a caption, OK or OK and Cancel.
#include <string>

#include "platform/DialogModel.h"

namespace tarnwell {

inline constexpr int kMessageBoxTemplate = -1;
inline constexpr int kMessageTextId = 0xFFFF;

enum class MessageBoxButtons { Ok, OkCancel };
enum class MessageBoxIcon { None, Warning };

class MessageBoxModel final : public DialogModel {
 public:
  MessageBoxModel(std::string caption, std::string text, MessageBoxButtons buttons, MessageBoxIcon icon);
  [[nodiscard]] const std::string& text() const { return textOf(kMessageTextId); }
  [[nodiscard]] MessageBoxButtons buttons() const noexcept { return buttons_; }
  [[nodiscard]] MessageBoxIcon icon() const noexcept { return icon_; }

 protected:
  bool onCommand(int id, int code) override;

 private:
  MessageBoxButtons buttons_;
  MessageBoxIcon icon_;
};

// Shows the box through the host and answers the button that closed it (kIdOk or kIdCancel).
int showMessageBox(DialogHost& host, std::string caption, std::string text, MessageBoxButtons buttons,
                   MessageBoxIcon icon);

}  // namespace tarnwell
