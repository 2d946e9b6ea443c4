#pragma once
// The Advanced Options dialog (template 187) of the connection page: TLS on or off, the libpq TLS
// options, and the key, certificate and authority files.
#include "platform/DialogModel.h"
#include "setup/DataSourceSettings.h"
#include "setup/StringResources.h"

namespace tarnwell {

class AdvancedOptionsSheet final : public DialogModel {
 public:
  static constexpr int kTemplate = 187;
  static constexpr int kSslOn = 606, kExplanation = 605, kOptionsLabel = 609, kOptions = 610, kKeyLabel = 597,
                       kKey = 596, kBrowseKey = 602, kCertificateLabel = 598, kCertificate = 599,
                       kBrowseCertificate = 603, kAuthorityLabel = 600, kAuthority = 601, kBrowseAuthority = 604;

  AdvancedOptionsSheet(Language language, const SslSettings& ssl);
  // What the controls hold (the page takes it after OK).
  [[nodiscard]] SslSettings values() const;

 protected:
  void onInitDialog() override;
  bool onCommand(int id, int code) override;

 private:
  void updateSslFields();
  Language language_;
};

}  // namespace tarnwell
