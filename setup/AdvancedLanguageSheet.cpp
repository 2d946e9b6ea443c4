/*
 * Builds the language options dialog from the caller's current choices, which autoDetect and
 * utf8Encoding read back from the controls after it closes. The encoding label and combo box are
 * enabled only while automatic detection is unchecked; updateEncodingFields applies that rule when
 * the dialog opens and on each click of the check box.
 */
#include "setup/AdvancedLanguageSheet.h"

namespace tarnwell {

AdvancedLanguageSheet::AdvancedLanguageSheet(Language language, bool autoDetect, bool utf8Encoding)
    : DialogModel(kTemplate) {
  auto text = [&](int id) { return std::string(loadResourceString(language, id)); };
  setTitle(text(strings::kAdvancedLanguageTitle));
  addControl(kExplanation, ControlKind::Label, text(strings::kLanguageExplanation));
  {
    Control& c = addControl(kAutoDetect, ControlKind::CheckBox, text(strings::kAutoDetectCheck));
    c.checked = autoDetect;
  }
  addControl(kEncodingLabel, ControlKind::Label, text(strings::kMultiByteEncodingLabel));
  // The system's code page is UTF-8 here and has no entry of its own: "System Encoding".
  Control& encoding = addControl(kEncoding, ControlKind::ComboBox);
  encoding.items = {text(strings::kSystemEncoding), kUtf8};
  // Index 1 is the UTF-8 entry and 0 the system encoding, following the item order above; the
  // shown text comes from the same index, so utf8Encoding reads back the starting choice.
  encoding.selected = utf8Encoding ? 1 : 0;
  encoding.text = encoding.items[static_cast<std::size_t>(encoding.selected)];
  addControl(kIdOk, ControlKind::Button, text(strings::kOk));
  addControl(kIdCancel, ControlKind::Button, text(strings::kCancel));
}

void AdvancedLanguageSheet::onInitDialog() {
  updateEncodingFields();
  setFocus(kAutoDetect);
}

void AdvancedLanguageSheet::updateEncodingFields() {
  const bool manual = !isChecked(kAutoDetect);
  enableControl(kEncodingLabel, manual);
  enableControl(kEncoding, manual);
}

bool AdvancedLanguageSheet::onCommand(int id, int) {
  if (id == kAutoDetect)
    updateEncodingFields();
  else if (id == kIdOk)
    endDialog(kIdOk);
  else if (id == kIdCancel)
    endDialog(kIdCancel);
  return true;
}

}  // namespace tarnwell
