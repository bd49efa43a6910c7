// Pictures of the organising panels and their dialogs, filled with sample groups and tags that
// never reach the catalogue, each written as "<base>-<name>.png".
#pragma once

#include <string>
#include <vector>

namespace app {

// Needs a running application and the resource module; returns the files written.
std::vector<std::string> ShootOrganisingForms(const std::string& aBase);

} // namespace app
