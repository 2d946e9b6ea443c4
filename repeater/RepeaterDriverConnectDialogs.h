#pragma once
// When SQLDriverConnect on a repeater data source may prompt, and for what.
#include "framework/Odbc.h"

namespace tarnwell {

// The setup wizard: SQL_DRIVER_PROMPT whenever there is a window; COMPLETE and COMPLETE_REQUIRED
// with a window only while no adapted data source is named. Never for NOPROMPT or unknown modes.
[[nodiscard]] bool wantsRepeaterSetupWizard(SQLUSMALLINT completion, const void* window, bool adaptedDsnEmpty) noexcept;

// The login prompt: any prompting mode, with or without a window, while no user name is known.
[[nodiscard]] bool wantsRepeaterLoginPrompt(SQLUSMALLINT completion, bool userNameEmpty) noexcept;

}  // namespace tarnwell
