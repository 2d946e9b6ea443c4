#pragma once
// The about box (template 101): the driver's name, maker, version and rights notice, and the call
// trace file while one is set. Five clicks on its picture switch the driver's call trace: on, into the
// user's default trace file (with NETWORK when the modifier key is down at the fifth click), or off.
#include <functional>

#include "platform/DialogModel.h"
#include "setup/StringResources.h"

namespace tarnwell {

class About final : public DialogModel {
 public:
  static constexpr int kTemplate = 101;
  static constexpr int kPicture = 500, kProduct = 544, kMaker = 545, kVersionLabel = 548, kVersion = 579, kRights = 547,
                       kLogFileLabel = 580, kLogFile = 581;
  // Clicks on the picture that switch the trace.
  static constexpr int kToggleClicks = 5;

  // modifierDown: whether the key that asks for the network trace is held (none: never).
  explicit About(Language language, std::function<bool()> modifierDown = {});

  // Refreshes the trace file's line from odbcinst.ini.
  void showLogFile();
  // The last toggle's writes succeeded (true before any toggle).
  [[nodiscard]] bool lastToggleSaved() const noexcept { return lastToggleSaved_; }

 protected:
  void onInitDialog() override;
  bool onCommand(int id, int code) override;

 private:
  void toggleTrace();

  std::function<bool()> modifierDown_;
  int clicks_ = 0;
  bool lastToggleSaved_ = true;
};

}  // namespace tarnwell
