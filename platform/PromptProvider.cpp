#include "platform/PromptProvider.h"

#include <cstdint>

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

bool isUsableWindow(const void* window) noexcept {
  return window != nullptr && reinterpret_cast<intptr_t>(window) != -1;
}

PromptProvider& defaultPromptProvider() {
  // Stateless constant object: nothing process-wide changes through it.
  static NoUiPromptProvider provider;
  return provider;
}

}  // namespace tarnwell
