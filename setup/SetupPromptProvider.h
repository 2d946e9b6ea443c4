#pragma once
// The prompts of SQLDriverConnect shown through a front end's DialogHost: the setup wizard in its
// connect-prompt mode and the login prompt. A program with a user interface (the setup program)
// gives this provider to the connections it makes; client processes keep the default one, which
// shows nothing.
#include "platform/DialogModel.h"
#include "platform/PromptProvider.h"
#include "setup/SetupDialog.h"
#include "setup/StringResources.h"

namespace tarnwell {

class SetupPromptProvider final : public PromptProvider {
 public:
  // services: what the wizard reaches (defaults when not given).
  SetupPromptProvider(DialogHost& host, Language language, std::optional<SetupServices> services = std::nullopt);

  // The wizard filled from the working connection string; on Done `attributes` is its list as a
  // ";"-separated connection string (values braced where needed).
  PromptAnswer showSetupDialog(const SetupPromptRequest& request, std::string& attributes) override;
  PromptAnswer showLoginDialog(void* window, std::string_view connectionString, std::string& user,
                               std::string& password) override;
  [[nodiscard]] bool hasUserInterface() const override { return true; }

 private:
  DialogHost& host_;
  Language language_;
  std::optional<SetupServices> services_;
};

}  // namespace tarnwell
