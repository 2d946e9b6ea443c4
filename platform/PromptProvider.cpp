#include "platform/PromptProvider.h"

namespace tarnwell {

namespace {

class NoUiPromptProvider final : public PromptProvider {
 public:
  PromptAnswer showSetupDialog(const SetupPromptRequest&, std::string&) override { return PromptAnswer::Cancelled; }
  PromptAnswer showLoginDialog(void*, std::string_view, std::string&, std::string&) override {
    return PromptAnswer::Cancelled;
  }
  bool hasUserInterface() const override { return false; }
};

}  // namespace

PromptProvider& defaultPromptProvider() {
  // Stateless constant object: nothing process-wide changes through it.
  static NoUiPromptProvider provider;
  return provider;
}

}  // namespace tarnwell
