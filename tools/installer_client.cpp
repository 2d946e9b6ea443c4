// Calls a driver's data-source setup the way programs do, for tests and scripts. It links
// unixODBC's installer library only:
//   installer_client [--direct MODULE] [--wide] MODE REQUEST DRIVER [ATTRIBUTE...]
// MODE (user, system, both, keep) is set with SQLSetConfigMode first. Without --direct the request
// goes through SQLConfigDataSource (or SQLConfigDataSourceW); with it ConfigDSN (or ConfigDSNW) of
// MODULE is called directly. Prints "rc=<0|1>", each installer error as "error <code> <text>", and
// "mode <before> <after>".
#include <dlfcn.h>
#include <odbcinst.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string widen(const std::string& text) {
  // Tests pass ASCII and UTF-8; decode UTF-8 to UTF-16.
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = c;
    std::size_t n = 1;
    if (c >= 0xF0)
      cp = c & 0x07, n = 4;
    else if (c >= 0xE0)
      cp = c & 0x0F, n = 3;
    else if (c >= 0xC0)
      cp = c & 0x1F, n = 2;
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const char* module = nullptr;
  bool wide = false;
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
    if (std::strcmp(argv[arg], "--direct") == 0 && arg + 1 < argc)
      module = argv[++arg];
    else if (std::strcmp(argv[arg], "--wide") == 0)
      wide = true;
  }
  if (argc - arg < 3) {
    std::fprintf(stderr, "usage: installer_client [--direct MODULE] [--wide] MODE REQUEST DRIVER [ATTRIBUTE...]\n");
    return 2;
  }
  const std::string mode = argv[arg++];
  const WORD request = static_cast<WORD>(std::atoi(argv[arg++]));
  const std::string driver = argv[arg++];
  std::string attributes;
  for (; arg < argc; ++arg) {
    attributes += argv[arg];
    attributes += '\0';
  }
  attributes += '\0';

  if (mode == "user")
    SQLSetConfigMode(ODBC_USER_DSN);
  else if (mode == "system")
    SQLSetConfigMode(ODBC_SYSTEM_DSN);
  else if (mode == "both")
    SQLSetConfigMode(ODBC_BOTH_DSN);
  UWORD before = 0;
  SQLGetConfigMode(&before);

  BOOL rc = 0;
  std::u16string wideDriver = widen(driver), wideAttributes;
  for (std::size_t start = 0; start < attributes.size();) {
    const std::size_t end = attributes.find('\0', start);
    wideAttributes += widen(attributes.substr(start, end - start));
    wideAttributes += u'\0';
    start = end + 1;
  }
  if (module != nullptr) {
    void* library = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "%s\n", dlerror());
      return 2;
    }
    if (wide) {
      auto call = reinterpret_cast<BOOL (*)(HWND, WORD, LPCWSTR, LPCWSTR)>(dlsym(library, "ConfigDSNW"));
      rc = call(nullptr, request, reinterpret_cast<LPCWSTR>(wideDriver.c_str()),
                reinterpret_cast<LPCWSTR>(wideAttributes.c_str()));
    } else {
      auto call = reinterpret_cast<BOOL (*)(HWND, WORD, LPCSTR, LPCSTR)>(dlsym(library, "ConfigDSN"));
      rc = call(nullptr, request, driver.c_str(), attributes.c_str());
    }
  } else if (wide) {
    rc = SQLConfigDataSourceW(nullptr, request, reinterpret_cast<LPCWSTR>(wideDriver.c_str()),
                              reinterpret_cast<LPCWSTR>(wideAttributes.c_str()));
  } else {
    rc = SQLConfigDataSource(nullptr, request, driver.c_str(), attributes.c_str());
  }
  UWORD after = 0;
  // The errors first: reading the mode is an installer call, which would clear them.
  std::vector<std::string> errors;
  for (WORD i = 1; i <= 8; ++i) {
    DWORD code = 0;
    char message[1024] = {0};
    WORD length = 0;
    const RETCODE got = SQLInstallerError(i, &code, message, sizeof message, &length);
    if (got != SQL_SUCCESS && got != SQL_SUCCESS_WITH_INFO) break;
    errors.push_back("error " + std::to_string(code) + " " + message);
  }
  SQLGetConfigMode(&after);
  std::printf("rc=%d\n", rc ? 1 : 0);
  for (const std::string& e : errors) std::printf("%s\n", e.c_str());
  std::printf("mode %u %u\n", before, after);
  return 0;
}
