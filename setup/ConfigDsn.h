#pragma once
// Adding, configuring and removing one data source of this driver: what the installer asks of the
// driver's ConfigDSN. All entries of one call are written in one scope, the installer's mode on
// entry (both scopes meaning the system's).
//
// With a host the wizard runs and questions are asked. Without one (inside a client process, which
// loads no user interface) the attribute list stands for the user's answers: it is checked as the
// wizard checks what is typed, and an existing entry of the same name is replaced.
#include <string>
#include <string_view>

#include "framework/Odbc.h"
#include "platform/DialogModel.h"
#include "setup/AttributeList.h"
#include "setup/SetupDialog.h"
#include "setup/StringResources.h"

namespace tarnwell {

struct ConfigDsnResult {
  bool ok = true;
  unsigned long errorCode = 0;  // ODBC_ERROR_* when not ok
  std::string message;          // in the user's language
  std::string dataSourceName;   // when ok: the entry written or removed
};

// request: ODBC_ADD_DSN, ODBC_CONFIG_DSN, ODBC_REMOVE_DSN, or their system-scope forms.
// Configure renames when the list holds a second DSN item (the first names the entry, the second
// the new name). Refusals are decided before anything is written. services: null for the defaults.
[[nodiscard]] ConfigDsnResult configDsn(DialogHost* host, unsigned request, std::string_view driverDescription,
                                        const AttributeList& attributes, Language language,
                                        const SetupServices* services = nullptr);

}  // namespace tarnwell
