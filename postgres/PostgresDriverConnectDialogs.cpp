/*
 * Decides, from the SQLDriverConnect completion mode and what is already known, whether the setup
 * or the login dialog may be shown.
 */
#include "postgres/PostgresDriverConnectDialogs.h"

#include <cstdint>

namespace tarnwell {

namespace {

bool isPrompting(SQLUSMALLINT completion) {
  return completion == SQL_DRIVER_PROMPT || completion == SQL_DRIVER_COMPLETE ||
         completion == SQL_DRIVER_COMPLETE_REQUIRED;
}

}  // namespace

bool wantsSetupDialog(SQLUSMALLINT completion, const void* window, bool serverEmpty, bool databaseEmpty) {
  // Without a usable window, no completion mode shows the setup dialog.
  if (!isUsableWindow(window)) return false;
  if (completion == SQL_DRIVER_PROMPT) return true;
  if (completion == SQL_DRIVER_COMPLETE || completion == SQL_DRIVER_COMPLETE_REQUIRED)
    return serverEmpty && databaseEmpty;
  return false;
}

bool wantsLoginDialog(SQLUSMALLINT completion, bool userNameEmpty) { return isPrompting(completion) && userNameEmpty; }

}  // namespace tarnwell
