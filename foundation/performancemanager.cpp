#include "foundation/performancemanager.h"
#include "foundation/initializer.h"

namespace foundation {
namespace {
void TPerformanceManagerUnit(TInitializerEvent aEvent) {
    if (aEvent == ieInitialize) TPerformanceManager::Initialise();
    if (aEvent == ieFinalize) TPerformanceManager::Finalise();
}
[[maybe_unused]] const bool gTPerformanceManagerRegistered = RegisterUnit(TPerformanceManagerUnit, 2);
} // namespace
} // namespace foundation
