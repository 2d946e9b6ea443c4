#pragma once
// A prompt provider with a user interface whose answers a test sets beforehand; it counts its calls.
#include <string>
#include <string_view>

#include "platform/PromptProvider.h"

namespace tarnwell {

class ScriptedPrompts : public PromptProvider {
 public:
  PromptAnswer showSetupDialog(const SetupPromptRequest& request, std::string& attributes) override {
    ++setupCalls;
    lastSetupString = request.connectionString;
    attributes = setupAttributes;
    return setupAnswer;
  }
  PromptAnswer showLoginDialog(void*, std::string_view, std::string& user, std::string& password) override {
    ++loginCalls;
    user = loginUser;
    password = loginPassword;
    return loginAnswer;
  }
  bool hasUserInterface() const override { return true; }

  PromptAnswer setupAnswer = PromptAnswer::Cancelled;
  PromptAnswer loginAnswer = PromptAnswer::Cancelled;
  std::string setupAttributes, loginUser, loginPassword, lastSetupString;
  int setupCalls = 0, loginCalls = 0;
};

}  // namespace tarnwell
