#pragma once
// One page of the setup wizard. While it exists its controls are shown and its input controls
// enabled; it fills them from the settings, answers their commands, and savePage copies them back.
#include <vector>

#include "setup/SetupDialog.h"

namespace tarnwell {

class SetupUserPane {
 public:
  // controls: every control of the page, shown while it exists; inputs: those enabled with it.
  SetupUserPane(SetupDialog& wizard, std::vector<int> controls, std::vector<int> inputs);
  virtual ~SetupUserPane();
  SetupUserPane(const SetupUserPane&) = delete;
  SetupUserPane& operator=(const SetupUserPane&) = delete;

  virtual bool onCommand(int id, int code) { return false; }
  virtual void savePage() {}

 protected:
  SetupDialog& wizard_;

 private:
  std::vector<int> controls_;
  std::vector<int> inputs_;
};

class IntroductionPane final : public SetupUserPane {
 public:
  explicit IntroductionPane(SetupDialog& wizard);
  bool onCommand(int id, int code) override;
};

class DSNPane final : public SetupUserPane {
 public:
  DSNPane(SetupDialog& wizard, std::vector<std::string> dataSourceNames);
  bool onCommand(int id, int code) override;
  void savePage() override;

 private:
  void updateNavigation();
  void updateKind();
};

class ConnectionPane final : public SetupUserPane {
 public:
  explicit ConnectionPane(SetupDialog& wizard);
  bool onCommand(int id, int code) override;
  void savePage() override;
  // From the Advanced Options dialog's OK.
  void setSslOptions(const SslSettings& ssl) { ssl_ = ssl; }
  [[nodiscard]] const SslSettings& sslOptions() const noexcept { return ssl_; }

 private:
  void updateLoginFields();
  void updateNavigation();
  SslSettings ssl_;
};

class DatabasePane final : public SetupUserPane {
 public:
  explicit DatabasePane(SetupDialog& wizard);
  bool onCommand(int id, int code) override;
  void savePage() override;
  // From the Advanced Language Options dialog's OK.
  void setLanguageOptions(bool autoDetect, bool utf8Encoding);

 private:
  void updateLogFields();
  void updateNavigation();
  bool autoDetect_;
  bool utf8Encoding_;
};

class ConclusionPane final : public SetupUserPane {
 public:
  explicit ConclusionPane(SetupDialog& wizard);
};

}  // namespace tarnwell
