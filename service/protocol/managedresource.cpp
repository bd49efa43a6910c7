#include "service/protocol/managedresource.h"

namespace service {

TManagedResource::~TManagedResource() {
    if (fRefCount.load() != 0) LogError("Do not free Managed resources yourself, use _Release instead");
}

} // namespace service
