#pragma once
// Choosing a file to open or to save: a path field, the file-type filters, OK and Cancel.
#include <string>
#include <utility>
#include <vector>

#include "platform/DialogModel.h"

namespace tarnwell {

inline constexpr int kFileDialogTemplate = -2;
inline constexpr int kFilePathId = 1152;
inline constexpr int kFileTypeId = 1136;

enum class FileDialogKind { Open, Save };

class FileDialogModel final : public DialogModel {
 public:
  // filters: (label, pattern) pairs such as ("Log Files (*.log)", "*.log").
  FileDialogModel(FileDialogKind kind, std::string title, std::vector<std::pair<std::string, std::string>> filters,
                  std::string initialPath);
  [[nodiscard]] FileDialogKind kind() const noexcept { return kind_; }
  [[nodiscard]] const std::string& path() const { return textOf(kFilePathId); }
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& filters() const noexcept { return filters_; }

 protected:
  bool onCommand(int id, int code) override;

 private:
  FileDialogKind kind_;
  std::vector<std::pair<std::string, std::string>> filters_;
};

// Runs the chooser; true (and `path` replaced) when the user chose a file whose folder exists.
bool chooseFile(DialogHost& host, FileDialogKind kind, std::string title,
                std::vector<std::pair<std::string, std::string>> filters, std::string& path);

}  // namespace tarnwell
