// Starts and stops the process-wide services of a program in an order fixed by priority, not by the
// order in which the program's modules were linked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace foundation {

enum TInitializerEvent { ieRegister, ieInitialize, ieFinalize };
using TInitializerProc = void (*)(TInitializerEvent aEvent);

enum TInitializerState : uint8_t {
    isRegistering = 0,
    isRegistrationClosed = 1,
    isInitializing = 2,
    isInitialized = 3,
    isFinalizing = 4,
    isFinalized = 5,
};

struct TInitializerEntry {
    int32_t fPriority;
    TInitializerProc fProc;
};

// One run of registrations; the process has one (behind TUnitInitializer), tests make their own.
class TInitializerList {
public:
    TInitializerList() = default;
    TInitializerList(const TInitializerList&) = delete;
    TInitializerList& operator=(const TInitializerList&) = delete;
    ~TInitializerList();

    void Register(TInitializerProc aProc, int32_t aPriority);
    void RegisterDone();
    void Initialize();
    void Finalize();
    TInitializerState State() const { return fState; }
    size_t Count() const { return fEntries.size(); }

private:
    std::vector<TInitializerEntry> fEntries;
    TInitializerState fState = isRegistering;
};

// Registers a unit's procedure with the process's initialiser at static start-up. A module loaded
// after registration closed registers nothing and returns false.
bool RegisterUnit(TInitializerProc aProc, int32_t aPriority) noexcept;

class TUnitInitializer {
public:
    static void Register(TInitializerProc aProc, int32_t aPriority);
    static void RegisterDone();
    static void Initialize();
    static void Finalize();
    static TInitializerState State();
};

} // namespace foundation
