// Pictures of the shared dialogs for the screenshot macro: a rich text dialog, the warning dialog
// and the progress dialog, each written as "<base>-<name>.png".
#pragma once

#include <string>
#include <vector>

namespace app {

// Needs a running application and the resource module; returns the files written.
std::vector<std::string> ShootSharedForms(const std::string& aBase);

} // namespace app
