// The marker mutex: held from the library's load to its unload, so that others can tell that the
// library is loaded somewhere. Nothing waits on it.
#pragma once

#include "platform/sync.h"

#include <string>

namespace clientlib {

inline const std::string kLibraryMarkerMutex = "Global\\{2A44BC8A-A241-438A-8D76-56616E6CBC40}";

class TLibraryMarker {
public:
    // Raises "Create: Failed to create mutex: %s" when it can be neither created nor opened.
    TLibraryMarker();

private:
    platform::NamedMutex fMutex;
};

} // namespace clientlib
