#include "clientlib/mutex.h"

#include "foundation/exceptions.h"

#include <cstring>

namespace clientlib {

TLibraryMarker::TLibraryMarker() {
    bool exists = false;
    // 0644: other users may test it, only its creator's account can take it.
    if (int error = fMutex.Open(kLibraryMarkerMutex, 0644, exists); error != 0)
        throw foundation::Exception(std::string("Create: Failed to create mutex: ") + std::strerror(error));
}

} // namespace clientlib
