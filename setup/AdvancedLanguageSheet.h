#pragma once
// The Advanced Language Options dialog (template 186) of the database page: automatic detection of
// the application's language settings, or a fixed multi-byte encoding.
#include "platform/DialogModel.h"
#include "setup/StringResources.h"

namespace tarnwell {

class AdvancedLanguageSheet final : public DialogModel {
 public:
  static constexpr int kTemplate = 186;
  static constexpr int kExplanation = 563, kAutoDetect = 565, kEncodingLabel = 587, kEncoding = 585;
  static constexpr const char* kUtf8 = "UTF-8";

  AdvancedLanguageSheet(Language language, bool autoDetect, bool utf8Encoding);
  [[nodiscard]] bool autoDetect() const { return isChecked(kAutoDetect); }
  [[nodiscard]] bool utf8Encoding() const { return textOf(kEncoding) == kUtf8; }

 protected:
  void onInitDialog() override;
  bool onCommand(int id, int code) override;

 private:
  void updateEncodingFields();
};

}  // namespace tarnwell
