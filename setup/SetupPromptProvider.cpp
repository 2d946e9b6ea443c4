/*
 * Shows the SQLDriverConnect prompts on the DialogHost given at construction, with the language
 * and optional services given there. showSetupDialog parses the working connection string into
 * settings, drops the credential keys, and runs the wizard in connect-prompt mode; when it ends
 * with a list, that list becomes the new connection string. showLoginDialog hands its strings to
 * the login dialog.
 */
#include "setup/SetupPromptProvider.h"

#include "framework/text/TextUtil.h"
#include "setup/LoginDialog.h"

namespace tarnwell {

SetupPromptProvider::SetupPromptProvider(DialogHost& host, Language language, std::optional<SetupServices> services)
    : host_(host), language_(language), services_(std::move(services)) {}

PromptAnswer SetupPromptProvider::showSetupDialog(const SetupPromptRequest& request, std::string& attributes) {
  const AttributeList given = AttributeList::fromConnectionString(request.connectionString);
  DataSourceSettings settings;
  settings.load(given);
  // Credentials are the login prompt's: the wizard neither shows nor hands them back.
  std::erase_if(settings.otherKeys, [](const Attribute& item) {
    return equalsNoCase(item.key, "UID") || equalsNoCase(item.key, "PWD") || equalsNoCase(item.key, "PASSWORD");
  });
  // An explicit data source name wins; otherwise the DSN key of the string is used, so an empty
  // name with "DSN=Sales;SERVER=h" gives "Sales".
  settings.name = request.dataSourceName.empty() ? given.value("DSN") : request.dataSourceName;
  // A client sees the data sources of both scopes.
  SetupServices services = services_ ? *services_ : defaultSetupServices(ODBC_USER_DSN, request.productName);
  const auto list =
      tarnwell::showSetupDialog(host_, std::move(settings), SetupMode::ConnectPrompt, std::move(services), language_);
  // On cancel `attributes` is left as the caller passed it.
  if (!list) return PromptAnswer::Cancelled;
  attributes = list->toConnectionString();
  return PromptAnswer::Ok;
}

PromptAnswer SetupPromptProvider::showLoginDialog(void*, std::string_view connectionString, std::string& user,
                                                  std::string& password) {
  // The window argument is not used: the dialog always runs on host_.
  return tarnwell::showLoginDialog(host_, language_, connectionString, user, password) ? PromptAnswer::Ok
                                                                                       : PromptAnswer::Cancelled;
}

}  // namespace tarnwell
