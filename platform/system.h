// Machine-wide and per-user places, system facts. Everything lives under the machine root:
// $CORVANE_ROOT when set, otherwise ~/.local/share/corvane.
#pragma once

#include <string>

namespace platform {

std::string MachineRoot();
// Makes the folder and its parents (mode 0700 for new folders); true when it exists afterwards.
bool ForceFolder(const std::string& aPath, unsigned aMode = 0700);
// The name of the user running this process.
std::string CurrentUserName();

} // namespace platform
