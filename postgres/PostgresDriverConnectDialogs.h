#pragma once
// When SQLDriverConnect on a PostgreSQL data source may prompt, and for what.
#include <cstdint>

#include "framework/Odbc.h"
#include "platform/PromptProvider.h"

namespace tarnwell {

// SQL_DRIVER_PROMPT: whenever there is a window. COMPLETE and COMPLETE_REQUIRED: only when neither server
// nor database is known. NOPROMPT and unknown values: never.
bool wantsSetupDialog(SQLUSMALLINT completion, const void* window, bool serverEmpty, bool databaseEmpty);

// Any prompting completion, when no user name is known (and the setup dialog was not cancelled).
bool wantsLoginDialog(SQLUSMALLINT completion, bool userNameEmpty);

}  // namespace tarnwell
