/*
 * Joins one or two texts into the setup's warning message and shows it through the host as an
 * untitled warning box with an OK button.
 */
#include "setup/BrimelMsgBox.h"

#include "platform/MessageBoxModel.h"

namespace tarnwell {

std::string warningText(std::string_view first, std::string_view second) {
  std::string text(first);
  // ("a","b") gives "a\n\nb"; ("a","") gives "a".
  if (!first.empty() && !second.empty()) text += "\n\n";
  text += second;
  return text;
}

void showWarning(DialogHost* host, std::string_view first, std::string_view second) {
  if (host == nullptr) return;
  showMessageBox(*host, std::string(), warningText(first, second), MessageBoxButtons::Ok, MessageBoxIcon::Warning);
}

}  // namespace tarnwell
