// The state of a busy indicator that shows only when work takes a while and hides shortly after
// it ends.
#pragma once

#include <cstdint>

namespace app {

enum TLoaderAction : uint8_t { laLoaderPreShow, laLoaderShowing, laLoaderPreHide, laLoaderHidden };

} // namespace app
