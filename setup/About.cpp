/*
 * Builds the about box from resource strings, fills in the driver version and trace file when the
 * dialog opens, and counts clicks on the picture to switch the call trace. toggleTrace reads the
 * current trace settings, writes the switched ones, records whether that worked, then refreshes
 * the trace line so its label and text hide together while no trace is set.
 */
#include "setup/About.h"

#include "framework/settings/HostInfo.h"
#include "setup/TraceSwitch.h"

namespace tarnwell {

About::About(Language language, std::function<bool()> modifierDown)
    : DialogModel(kTemplate), modifierDown_(std::move(modifierDown)) {
  auto text = [&](int id) { return std::string(loadResourceString(language, id)); };
  setTitle(text(strings::kAboutTitle));
  addControl(kPicture, ControlKind::Picture);
  addControl(kProduct, ControlKind::Label, text(strings::kProductName));
  addControl(kMaker, ControlKind::Label, text(strings::kMakerLine));
  addControl(kVersionLabel, ControlKind::Label, text(strings::kVersionLabel));
  addControl(kVersion, ControlKind::Label);
  addControl(kRights, ControlKind::Label, text(strings::kRightsNotice));
  addControl(kLogFileLabel, ControlKind::Label, text(strings::kLogFileLabel));
  addControl(kLogFile, ControlKind::Label);
  addControl(kIdOk, ControlKind::Button, text(strings::kOk));
  setFocus(kIdOk);
}

void About::onInitDialog() {
  setText(kVersion, getDriverVersion());
  showLogFile();
}

void About::showLogFile() {
  const std::string trace = describeTrace(readTraceSettings());
  setText(kLogFile, trace);
  showControl(kLogFileLabel, !trace.empty());
  showControl(kLogFile, !trace.empty());
}

void About::toggleTrace() {
  TraceSettings next;
  // No file set means the trace is off, so this click turns it on; otherwise the default-built
  // settings are written.
  if (readTraceSettings().file.empty()) {
    next.file = defaultTraceFile();
    // An empty modifierDown is never called, so without one the level keeps its default.
    if (modifierDown_ && modifierDown_()) next.level = "NETWORK";
  }
  // A file that cannot be opened gets no header; the driver skips it the same way.
  lastToggleSaved_ = switchTrace(next, kPicture, false) == TraceSwitchOutcome::Switched;
  showLogFile();
}

bool About::onCommand(int id, int) {
  if (id == kIdOk || id == kIdCancel) {
    endDialog(id);
  } else if (id == kPicture && ++clicks_ >= kToggleClicks) {
    // The count restarts after each switch, so every fifth click toggles again.
    clicks_ = 0;
    toggleTrace();
  }
  return true;
}

}  // namespace tarnwell
