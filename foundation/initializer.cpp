#include "foundation/initializer.h"

#include "foundation/exceptions.h"

#include <algorithm>
#include <cstdio>

namespace foundation {

TInitializerList::~TInitializerList() {
    // Raising from a static destructor would abort the process at exit; say it instead. A process
    // that never initialised its units (a test program, a tool) has nothing left to finalise.
    if (fState >= isInitializing && fState != isFinalized && !fEntries.empty())
        std::fputs("TUnitInitializer.Destroy : State != finalized\n", stderr);
}

void TInitializerList::Register(TInitializerProc aProc, int32_t aPriority) {
    if (fState != isRegistering)
        throw Exception(
            "TUnitInitializer.RegisterFinalizer : You are too late, register process already completed!\"");
    fEntries.push_back({aPriority, aProc});
}

void TInitializerList::RegisterDone() {
    if (fState != isRegistering) throw Exception("TUnitInitializer.RegisterDone : Invalid State Change!\"");
    fState = isRegistrationClosed;
}

void TInitializerList::Initialize() {
    if (fState != isRegistering && fState != isRegistrationClosed)
        throw Exception("TUnitInitializer.Initialize : Already initialized!\"");
    fState = isInitializing;
    // Equal priorities have no fixed order, so an unstable sort is enough.
    std::sort(fEntries.begin(), fEntries.end(), [](const TInitializerEntry& a, const TInitializerEntry& b) {
        return a.fPriority < b.fPriority;
    });
    for (const TInitializerEntry& entry : fEntries) {
        try {
            entry.fProc(ieInitialize);
        } catch (...) {
            // Each service reports its own failures; one failing unit must not stop the others.
        }
    }
    fState = isInitialized;
}

void TInitializerList::Finalize() {
    if (fState != isInitialized) throw Exception("TUnitInitializer.Finalize : State != initialized!");
    fState = isFinalizing;
    for (auto it = fEntries.rbegin(); it != fEntries.rend(); ++it) {
        try {
            it->fProc(ieFinalize);
        } catch (...) {
        }
    }
    fState = isFinalized;
}

namespace {
// Built on first use, so units may register from their own static start-up in any link order.
TInitializerList& ProcessList() {
    static TInitializerList list;
    return list;
}
} // namespace

bool RegisterUnit(TInitializerProc aProc, int32_t aPriority) noexcept {
    try {
        TUnitInitializer::Register(aProc, aPriority);
        return true;
    } catch (...) {
        return false;
    }
}

void TUnitInitializer::Register(TInitializerProc aProc, int32_t aPriority) {
    ProcessList().Register(aProc, aPriority);
}
void TUnitInitializer::RegisterDone() {
    ProcessList().RegisterDone();
}
void TUnitInitializer::Initialize() {
    ProcessList().Initialize();
}
void TUnitInitializer::Finalize() {
    ProcessList().Finalize();
}
TInitializerState TUnitInitializer::State() {
    return ProcessList().State();
}

} // namespace foundation
