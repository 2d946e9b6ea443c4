// The driver's data-source setup entry points, called by odbcinst's SQLConfigDataSource with the
// installer's configuration mode set to the scope to work in. Inside a client process no user
// interface is shown: the attribute list carries the whole request.
#include <new>

#include "framework/Odbc.h"
#include "framework/text/TextEncoding.h"
#include "setup/ConfigDsn.h"

namespace tarnwell {

namespace {

// Every installer call clears the installer's error, SQLSetConfigMode included: the mode goes back
// first and the error is posted last. A NULL message would be dropped, so there always is one.
BOOL finish(bool restore, UWORD savedMode, const ConfigDsnResult& result) noexcept {
  if (restore) SQLSetConfigMode(savedMode);
  if (!result.ok) SQLPostInstallerError(result.errorCode, result.message.c_str());
  return result.ok ? 1 : 0;
}

template <class Call>
BOOL guarded(Call&& call) noexcept {
  UWORD savedMode = ODBC_BOTH_DSN;
  const bool restore = SQLGetConfigMode(&savedMode) != 0;
  ConfigDsnResult result;
  try {
    result = call();
  } catch (const std::bad_alloc&) {
    result = {false, ODBC_ERROR_OUT_OF_MEM, "", {}};
  } catch (...) {
    result = {false, ODBC_ERROR_GENERAL_ERR, "", {}};
  }
  return finish(restore, savedMode, result);
}

}  // namespace

}  // namespace tarnwell

using namespace tarnwell;

TARNWELL_EXPORT BOOL INSTAPI ConfigDSN(HWND, WORD request, LPCSTR driver, LPCSTR attributes) {
  return guarded([&] {
    return configDsn(nullptr, request, driver != nullptr ? driver : "", AttributeList::fromNulList(attributes),
                     currentLanguage());
  });
}

TARNWELL_EXPORT BOOL INSTAPI ConfigDSNW(HWND, WORD request, LPCWSTR driver, LPCWSTR attributes) {
  return guarded([&] {
    const auto* wideDriver = reinterpret_cast<const char16_t*>(driver);
    const std::string narrowDriver = wideDriver != nullptr ? utf16ToString(wideDriver, wideLength(wideDriver)) : "";
    return configDsn(nullptr, request, narrowDriver,
                     AttributeList::fromNulList(reinterpret_cast<const char16_t*>(attributes)), currentLanguage());
  });
}
