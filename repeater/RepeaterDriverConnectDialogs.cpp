/*
 * Decides, from the SQLDriverConnect completion mode, whether a repeater connect may show its
 * setup wizard or its login prompt; both are pure checks that hold no state.
 */
#include "repeater/RepeaterDriverConnectDialogs.h"

#include "platform/PromptProvider.h"

namespace tarnwell {

bool wantsRepeaterSetupWizard(SQLUSMALLINT completion, const void* window, bool adaptedDsnEmpty) noexcept {
  if (!isUsableWindow(window)) return false;
  if (completion == SQL_DRIVER_PROMPT) return true;
  // The COMPLETE modes open the wizard only to fill in a missing adapted data source name.
  return (completion == SQL_DRIVER_COMPLETE || completion == SQL_DRIVER_COMPLETE_REQUIRED) && adaptedDsnEmpty;
}

bool wantsRepeaterLoginPrompt(SQLUSMALLINT completion, bool userNameEmpty) noexcept {
  const bool prompting = completion == SQL_DRIVER_PROMPT || completion == SQL_DRIVER_COMPLETE ||
                         completion == SQL_DRIVER_COMPLETE_REQUIRED;
  return prompting && userNameEmpty;
}

}  // namespace tarnwell
