/*
 * Builds the TLS options dialog from an SslSettings, keeps the key, certificate and authority rows
 * enabled only while TLS is checked, and lets each Browse button fill its own path field from a
 * file chooser. values() rebuilds the settings from the controls' current state, so the caller
 * reads it after the dialog ends with OK.
 */
#include "setup/AdvancedOptionsSheet.h"

#include "platform/FileDialogModel.h"

namespace tarnwell {

namespace {
// Upper bound on the length of the options text and of each file path field.
constexpr std::size_t kPathCharacters = 4095;
}

AdvancedOptionsSheet::AdvancedOptionsSheet(Language language, const SslSettings& ssl)
    : DialogModel(kTemplate), language_(language) {
  auto text = [&](int id) { return std::string(loadResourceString(language, id)); };
  setTitle(text(strings::kAdvancedOptionsTitle));
  {
    Control& c = addControl(kSslOn, ControlKind::CheckBox, text(strings::kSslCheck));
    c.checked = ssl.on;
  }
  addControl(kExplanation, ControlKind::Label, text(strings::kSslExplanation));
  addControl(kOptionsLabel, ControlKind::Label, text(strings::kOptionsLabel));
  {
    Control& c = addControl(kOptions, ControlKind::Edit, ssl.options);
    c.maxLength = kPathCharacters;
  }
  addControl(kKeyLabel, ControlKind::Label, text(strings::kKeyLabel));
  {
    Control& c = addControl(kKey, ControlKind::Edit, ssl.keyFile);
    c.maxLength = kPathCharacters;
  }
  addControl(kBrowseKey, ControlKind::Button, text(strings::kBrowse));
  addControl(kCertificateLabel, ControlKind::Label, text(strings::kCertificateLabel));
  {
    Control& c = addControl(kCertificate, ControlKind::Edit, ssl.certificateFile);
    c.maxLength = kPathCharacters;
  }
  addControl(kBrowseCertificate, ControlKind::Button, text(strings::kBrowse));
  addControl(kAuthorityLabel, ControlKind::Label, text(strings::kAuthorityLabel));
  {
    Control& c = addControl(kAuthority, ControlKind::Edit, ssl.authorityFile);
    c.maxLength = kPathCharacters;
  }
  addControl(kBrowseAuthority, ControlKind::Button, text(strings::kBrowse));
  addControl(kIdOk, ControlKind::Button, text(strings::kOk));
  addControl(kIdCancel, ControlKind::Button, text(strings::kCancel));
}

void AdvancedOptionsSheet::onInitDialog() {
  updateSslFields();
  setFocus(kSslOn);
}

// Runs when the dialog opens and on each click of the TLS box; the options label and field are not
// in the list and stay enabled either way.
void AdvancedOptionsSheet::updateSslFields() {
  const bool on = isChecked(kSslOn);
  for (int id : {kKeyLabel, kKey, kBrowseKey, kCertificateLabel, kCertificate, kBrowseCertificate, kAuthorityLabel,
                 kAuthority, kBrowseAuthority})
    enableControl(id, on);
}

SslSettings AdvancedOptionsSheet::values() const {
  // The settings are built in the order options text, TLS flag, key, certificate and authority
  // paths, the order SslSettings takes them.
  return {textOf(kOptions), isChecked(kSslOn), textOf(kKey), textOf(kCertificate), textOf(kAuthority)};
}

bool AdvancedOptionsSheet::onCommand(int id, int) {
  switch (id) {
    case kSslOn: updateSslFields(); return true;
    case kBrowseKey:
    case kBrowseCertificate:
    case kBrowseAuthority: {
      // Each Browse button maps to the edit field beside it and to its own chooser title; any
      // other id reaching this point is the authority button.
      const int field = id == kBrowseKey ? kKey : id == kBrowseCertificate ? kCertificate : kAuthority;
      const int title = id == kBrowseKey           ? strings::kSelectKeyFile
                        : id == kBrowseCertificate ? strings::kSelectCertificateFile
                                                   : strings::kSelectAuthorityFile;
      // Without a host window no chooser can be shown, and the click changes nothing.
      if (host() != nullptr) {
        // The path starts as the field's text and is written back only when chooseFile reports a
        // choice, so cancelling leaves the field unchanged.
        std::string path = textOf(field);
        if (chooseFile(*host(), FileDialogKind::Open, std::string(loadResourceString(language_, title)),
                       {{std::string(loadResourceString(language_, strings::kCertificateFiles)), "*.pem"},
                        {std::string(loadResourceString(language_, strings::kAllFiles)), "*.*"}},
                       path))
          setText(field, path);
      }
      return true;
    }
    case kIdOk: endDialog(kIdOk); return true;
    case kIdCancel: endDialog(kIdCancel); return true;
    // Other commands are reported as handled, with no action.
    default: return true;
  }
}

}  // namespace tarnwell
