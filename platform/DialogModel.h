#pragma once
// Dialogs without a GUI toolkit. A dialog is a plain object: a title and a table of controls, each
// with an id, a kind, a text and its enabled, visible and checked states, plus the dialog's own rules
// in onCommand. A front end (the setup program's terminal screens, or a test script) shows a dialog
// through a DialogHost and acts on it the way a user would: typing into an edit, clicking a button or
// a check box, choosing a list entry, pressing Escape. Nothing here draws anything.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

class DialogHost;

// The owner window a caller passes along; never looked into.
using WindowHandle = void*;

// Ids every dialog shares.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// Notification codes that come with a command.
inline constexpr int kButtonClicked = 0;
inline constexpr int kComboSelectionChange = 1;
inline constexpr int kComboEditChange = 5;
inline constexpr int kEditChange = 0x300;

enum class ControlKind { Label, Edit, CheckBox, RadioButton, ComboBox, Button, Picture };

struct Control {
  int id = 0;
  ControlKind kind = ControlKind::Label;
  std::string text;
  bool enabled = true;
  bool visible = true;
  bool checked = false;            // check box, radio button
  bool password = false;           // edit: shown masked
  bool multiLine = false;          // edit: several lines (read-only reports and summaries)
  bool readOnly = false;           // edit: shows text, takes none
  bool editable = false;           // combo box: a text may be typed besides choosing an entry
  std::size_t maxLength = 0;       // edit, editable combo box: characters a user may type; 0 = no limit
  std::vector<std::string> items;  // combo box entries
  int selected = -1;               // combo box: chosen entry, -1 for none
  int group = 0;                   // radio buttons of one group exclude each other
};

class DialogModel {
 public:
  explicit DialogModel(int templateId);
  virtual ~DialogModel();
  DialogModel(const DialogModel&) = delete;
  DialogModel& operator=(const DialogModel&) = delete;

  [[nodiscard]] int templateId() const noexcept { return templateId_; }
  [[nodiscard]] const std::string& title() const noexcept { return title_; }
  // Every control in layout order (the order a front end lists them).
  [[nodiscard]] const std::vector<Control>& controls() const noexcept { return controls_; }
  // Null for an id the dialog does not have.
  [[nodiscard]] const Control* control(int id) const noexcept;
  [[nodiscard]] int focus() const noexcept { return focus_; }
  [[nodiscard]] int defaultButton() const noexcept { return defaultButton_; }
  [[nodiscard]] bool isClosed() const noexcept { return closed_; }
  // The host showing the dialog (null before it is shown): a dialog opens its own dialogs through it.
  [[nodiscard]] DialogHost* host() const noexcept { return host_; }
  [[nodiscard]] int result() const noexcept { return result_; }

  // Runs the dialog's initialisation once; a host calls it before showing the dialog.
  void initialize();

  // What a user does. Each answers false, changing nothing, when the control is missing, hidden,
  // disabled, of another kind, or the dialog is closed.
  // Replaces an edit's or an editable combo box's text, cut to its limit, then notifies the change.
  bool typeText(int id, std::string_view text);
  // A button sends its command; a check box toggles; a radio button becomes the checked one of its group.
  bool click(int id);
  // Chooses a combo box entry; its text becomes the entry's.
  bool selectItem(int id, std::size_t index);
  // Escape: the cancel command.
  void pressEscape();

 protected:
  Control& addControl(Control control);
  Control& addControl(int id, ControlKind kind, std::string text = {});
  // The control with this id; an unknown id is a programming error (std::out_of_range).
  [[nodiscard]] Control& at(int id);
  [[nodiscard]] const Control& at(int id) const;
  [[nodiscard]] const std::string& textOf(int id) const { return at(id).text; }
  [[nodiscard]] bool isChecked(int id) const { return at(id).checked; }
  void setText(int id, std::string_view text) { at(id).text = text; }
  void setChecked(int id, bool checked) { at(id).checked = checked; }
  void enableControl(int id, bool enabled = true) { at(id).enabled = enabled; }
  void disableControl(int id) { at(id).enabled = false; }
  void showControl(int id, bool visible = true) { at(id).visible = visible; }
  void setTitle(std::string title) { title_ = std::move(title); }
  void setFocus(int id) noexcept { focus_ = id; }
  void setDefaultButton(int id) noexcept { defaultButton_ = id; }
  void endDialog(int result) noexcept;

  virtual void onInitDialog() {}
  // A command from a control (id, notification code); true when the dialog handled it.
  virtual bool onCommand(int id, int code) = 0;

 private:
  [[nodiscard]] Control* usable(int id) noexcept;

  friend class DialogHost;

  int templateId_;
  DialogHost* host_ = nullptr;
  std::string title_;
  std::vector<Control> controls_;
  int focus_ = 0;
  int defaultButton_ = kIdOk;
  bool initialized_ = false;
  bool closed_ = false;
  int result_ = 0;
};

// The number of characters (code points) of a UTF-8 text, and the text cut after `count` of them.
[[nodiscard]] std::size_t utf8Characters(std::string_view text) noexcept;
[[nodiscard]] std::string_view utf8Prefix(std::string_view text, std::size_t count) noexcept;

// Shows dialogs to a user. runModal returns when the dialog has closed; a dialog opened from a
// command of another runs inside it, as modal dialogs do.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // Initialises the dialog, lets present() run it, and returns its result. A front end that stops
  // before the dialog closed (end of input) counts as Escape, then as Cancel.
  int runModal(DialogModel& dialog);

 protected:
  // Shows the dialog and feeds it the user's actions until it is closed.
  virtual void present(DialogModel& dialog) = 0;
};

}  // namespace tarnwell
