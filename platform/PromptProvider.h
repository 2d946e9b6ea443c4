#pragma once
// Prompting during SQLDriverConnect. The driver loads no GUI toolkit into its host: a front end that can
// ask the user plugs in here.
#include <string>
#include <string_view>

namespace tarnwell {

enum class PromptAnswer { Ok, Cancelled };

struct SetupPromptRequest {
  void* window = nullptr;
  std::string productName;
  std::string dataSourceName;
  std::string connectionString;  // the working connection string (UTF-8)
};

class PromptProvider {
 public:
  virtual ~PromptProvider() = default;
  // The data-source setup in driver-connect mode; on Ok, `attributes` receives the attribute string.
  virtual PromptAnswer showSetupDialog(const SetupPromptRequest& request, std::string& attributes) = 0;
  // Login; on Ok, user and password receive the answers (UTF-8).
  virtual PromptAnswer showLoginDialog(void* window, std::string_view connectionString, std::string& user,
                                       std::string& password) = 0;
  // Whether this provider can show anything at all (the default one cannot).
  [[nodiscard]] virtual bool hasUserInterface() const = 0;
};

// The provider the back ends start with: the one a program with a terminal installed, else one without
// a user interface, whose prompts the back ends skip, connecting with what the connection string and
// the data source give.
PromptProvider& defaultPromptProvider();

// Only the setup program calls this (the driver module exports nothing of it, so a client process
// always keeps the silent provider): connections made afterwards prompt through `provider`. Null puts
// the silent provider back. The provider must outlive every connection made while it is installed.
void installPromptProvider(PromptProvider* provider) noexcept;

// A window handle that a dialog could be parented to: neither null nor all bits set.
[[nodiscard]] bool isUsableWindow(const void* window) noexcept;

}  // namespace tarnwell
