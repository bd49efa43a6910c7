// Nothing refers to this unit: only a whole link keeps it.
#include "registry.h"

#include "foundation/initializer.h"

namespace {

void Unit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) selfregistration::Registered().push_back("unitc");
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(Unit, 50);

} // namespace
