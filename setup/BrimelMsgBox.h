#pragma once
// The setup's warning box: one or two texts, an OK button.
#include <string>
#include <string_view>

#include "platform/DialogModel.h"

namespace tarnwell {

// The box's text: the first text, an empty line when both are given, the second.
[[nodiscard]] std::string warningText(std::string_view first, std::string_view second);
// Shows the warning through the host; without a host (inside a client process) nothing is shown.
void showWarning(DialogHost* host, std::string_view first, std::string_view second = {});

}  // namespace tarnwell
