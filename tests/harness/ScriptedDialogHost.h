#pragma once
// A front end for tests: it shows every dialog to a script of user actions, in order, and keeps what
// the user would have seen. Warnings (message boxes with only OK) are read and acknowledged at once.
#include <ostream>
#include <string>
#include <vector>

#include "platform/DialogModel.h"
#include "platform/MessageBoxModel.h"
#include "setup/AttributeList.h"

namespace tarnwell {
// Attribute lists in test failures as key=value items.
inline void PrintTo(const AttributeList& list, std::ostream* out) {
  for (const Attribute& item : list.items()) *out << item.key << "=" << item.value << "; ";
}
}  // namespace tarnwell

namespace tarnwell::test {

struct Step {
  enum Kind { Type, Click, Select, Escape } kind;
  int id = 0;
  std::string text;
  std::size_t index = 0;
};
inline Step type(int id, std::string text) { return {Step::Type, id, std::move(text), 0}; }
inline Step click(int id) { return {Step::Click, id, {}, 0}; }
inline Step select(int id, std::size_t index) { return {Step::Select, id, {}, index}; }
inline Step escape() { return {Step::Escape, 0, {}, 0}; }

class ScriptedDialogHost final : public DialogHost {
 public:
  explicit ScriptedDialogHost(std::vector<Step> steps = {}) : steps_(std::move(steps)) {}

  std::vector<int> shown;              // template ids of every dialog shown, in order
  std::vector<std::string> warnings;   // texts of the warnings
  std::vector<std::string> questions;  // texts of OK/Cancel boxes
  std::vector<std::string> refused;    // steps a dialog did not take (hidden or disabled control)
  bool answerOk = true;                // the answer to OK/Cancel boxes

  [[nodiscard]] bool finished() const { return next_ == steps_.size(); }

 protected:
  void present(DialogModel& dialog) override {
    shown.push_back(dialog.templateId());
    if (auto* box = dynamic_cast<MessageBoxModel*>(&dialog)) {
      if (box->buttons() == MessageBoxButtons::Ok) {
        warnings.push_back(box->text());
        box->click(kIdOk);
      } else {
        questions.push_back(box->text());
        box->click(answerOk ? kIdOk : kIdCancel);
      }
      return;
    }
    while (!dialog.isClosed() && next_ < steps_.size()) {
      const Step& step = steps_[next_++];
      bool taken = true;
      switch (step.kind) {
        case Step::Type: taken = dialog.typeText(step.id, step.text); break;
        case Step::Click: taken = dialog.click(step.id); break;
        case Step::Select: taken = dialog.selectItem(step.id, step.index); break;
        case Step::Escape: dialog.pressEscape(); break;
      }
      if (!taken) refused.push_back(std::to_string(dialog.templateId()) + ":" + std::to_string(step.id));
    }
  }

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

}  // namespace tarnwell::test
