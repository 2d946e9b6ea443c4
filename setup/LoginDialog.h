#pragma once
// The login prompt (template 100): the data source's name, a user id and a password.
#include <string>
#include <string_view>

#include "platform/DialogModel.h"
#include "setup/StringResources.h"

namespace tarnwell {

class LoginDialog final : public DialogModel {
 public:
  static constexpr int kTemplate = 100;
  static constexpr int kNameLabel = 510, kName = 564, kUserLabel = 524, kUser = 570, kPasswordLabel = 529,
                       kPassword = 562;

  LoginDialog(Language language, std::string dataSourceName, std::string user, std::string password);
  [[nodiscard]] bool ok() const noexcept { return ok_; }
  [[nodiscard]] const std::string& user() const noexcept { return user_; }
  [[nodiscard]] const std::string& password() const noexcept { return password_; }

 protected:
  bool onCommand(int id, int code) override;

 private:
  Language language_;
  bool ok_ = false;
  std::string user_;
  std::string password_;
};

// Runs the prompt for the data source named by the connection string's DSN. On OK, user and password
// receive what was typed and the answer is true; after Cancel they are unchanged.
[[nodiscard]] bool showLoginDialog(DialogHost& host, Language language, std::string_view connectionString,
                                   std::string& user, std::string& password);

}  // namespace tarnwell
