// What only the loadable library does: hold the marker mutex from load to unload, and free the
// foundation's process services (its own copies) when the host finalises it, so that nothing of
// it is left running when the host unloads it.
#include "clientlib/export.h"
#include "clientlib/mutex.h"

#include "foundation/exceptionhandler.h"
#include "foundation/garbagecollector.h"
#include "foundation/mainthread.h"
#include "foundation/performancemanager.h"
#include "foundation/threadlist.h"
#include "foundation/threadmanager.h"
#include "foundation/watchdog.h"

#include <exception>
#include <memory>

namespace clientlib {
namespace {

template <void (*Finalise)()> void FinaliseOnly(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieFinalize) Finalise();
}

[[maybe_unused]] const bool gRegistered =
    RegisterLibraryUnit(FinaliseOnly<foundation::TThreadManager::Finalise>, 1) &&
    RegisterLibraryUnit(FinaliseOnly<foundation::TPerformanceManager::Finalise>, 2) &&
    RegisterLibraryUnit(FinaliseOnly<foundation::TGarbageCollector::Finalise>, 6) &&
    RegisterLibraryUnit(FinaliseOnly<foundation::TWatchDog::Finalise>, 7);

// The host's threads are not ours to drain: a library inside a foreign host has no main thread,
// so nothing of it ever creates the process-wide call queue that would outlive an unload.
[[maybe_unused]] const bool gNoMainThread = (foundation::TMainThread::SetId(0), true);

// Made first and so destroyed last as the library is unloaded. The thread list and the crash
// handler's state are never freed in a program, whose threads may use them while it ends; a
// library that is not initialised (never, or finalised) runs no thread of its own, and its crash
// handlers must not outlive its code. A host ending with the library still initialised keeps them.
struct TUnloadRelease {
    ~TUnloadRelease() {
        if (LibraryState() == TLibraryState::Initialized) return;
        foundation::TExceptionHandler::ReleaseForUnload();
        foundation::FreeGlobalThreadList();
    }
} gUnloadRelease;

// A marker that cannot be made must not end the host while it loads the library.
struct TMarkerHolder {
    TMarkerHolder() {
        try {
            fMarker = std::make_unique<TLibraryMarker>();
        } catch (const std::exception& e) {
            StoreFailure("glyphrane.mutex", e.what());
        }
    }
    std::unique_ptr<TLibraryMarker> fMarker;
} gMarker;

} // namespace
} // namespace clientlib
