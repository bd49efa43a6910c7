#include "clientlib/export.h"

#include "clientlib/changenotifier.h"
#include "clientlib/client.h"
#include "clientlib/cyclemanager.h"
#include "clientlib/fontoperator.h"
#include "clientlib/fontstatusmonitor.h"
#include "clientlib/groupmanager.h"
#include "clientlib/ignoredfonts.h"
#include "clientlib/librarymanager.h"
#include "clientlib/pluginmanager.h"
#include "clientlib/previewgenerator.h"
#include "clientlib/registryfixer.h"
#include "clientlib/settings.h"
#include "clientlib/summarygenerator.h"
#include "clientlib/unclocator.h"
#include "clientlib/userdatamanager.h"
#include "clientlib/viewgenerator.h"

#include "foundation/exceptionhandler.h"
#include "platform/sync.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <vector>

namespace clientlib {

namespace {
struct TUnitEntry {
    foundation::TInitializerProc Proc;
    int32_t Priority;
};

std::vector<TUnitEntry>& RegisteredUnits() {
    static std::vector<TUnitEntry> units;
    return units;
}

std::atomic<TLibraryState> gState{TLibraryState::Loaded};
std::unique_ptr<foundation::TInitializerList> gUnits;

// The library's units: one place to add a feature node.
// clang-format off
const TUnitEntry kLibraryUnits[] = {
    {ClientUnit, 40},
    {ViewGeneratorUnit, 50},
    {SettingsUnit, 50},
    {PreviewGeneratorUnit, 50},
    {SummaryGeneratorUnit, 50},
    {CycleManagerUnit, 50},
    {PluginManagerUnit, 50},
    {GroupManagerUnit, 50},
    {UserDataManagerUnit, 50},
    {LibraryManagerUnit, 50},
    {RegistryFixerUnit, 50},
    {IgnoredFontsUnit, 50},
    {ChangeNotifierUnit, 50},
    {FontStatusMonitorUnit, 50},
    {FontOperatorUnit, 50},
    {UNCLocatorUnit, 50},
};
// clang-format on

void InitializeUnits() {
    gUnits = std::make_unique<foundation::TInitializerList>();
    for (const TUnitEntry& unit : kLibraryUnits)
        gUnits->Register(unit.Proc, unit.Priority);
    for (const TUnitEntry& unit : RegisteredUnits())
        gUnits->Register(unit.Proc, unit.Priority);
    gUnits->RegisterDone();
    gUnits->Initialize();
}
} // namespace

bool RegisterLibraryUnit(foundation::TInitializerProc aProc, int32_t aPriority) noexcept {
    try {
        RegisteredUnits().push_back({aProc, aPriority});
        return true;
    } catch (...) {
        return false;
    }
}

TLibraryState LibraryState() {
    return gState.load();
}

bool EnsureLibraryInitialized() {
    // A library linked into the program stays after it was finalised: the next use starts it again.
    for (TLibraryState from : {TLibraryState::Loaded, TLibraryState::Finalized}) {
        TLibraryState expected = from;
        if (gState.compare_exchange_strong(expected, TLibraryState::Initialized)) {
            InitializeUnits();
            break;
        }
    }
    return gState.load() == TLibraryState::Initialized;
}

void StoreFailure(const std::string& aWhere, const std::string& aMessage) {
    try {
        foundation::TExceptionHandler::StoreException(aWhere + ": " + aMessage);
    } catch (...) {
    }
}

void ResetLibraryForTests() {
    gUnits.reset();
    gState.store(TLibraryState::Loaded);
}

namespace {
template <class R, class F> R Guarded(const char* aWhere, R aFailure, F&& aBody) noexcept {
    try {
        return aBody();
    } catch (const std::exception& e) {
        StoreFailure(aWhere, e.what());
    } catch (...) {
        StoreFailure(aWhere, "unknown exception");
    }
    return aFailure;
}
} // namespace

} // namespace clientlib

using namespace clientlib;

int32_t GetClientInterface(PVQKDXAppInfo aAppInfo, IGlyphraneClient* aLibClient, IVQKDXClient** aClient) {
    if (aClient) *aClient = nullptr;
    return Guarded("GetClientInterface", int32_t(kClientFailure), [&]() -> int32_t {
        if (!EnsureLibraryInitialized()) return kClientFailure;
        if (gClient.load()) return kClientExists;
        if (!aAppInfo || aAppInfo->Size != kAppInfoSize || !aLibClient) return kClientBadArgument;
        if (!aClient) return kClientBadArgument;
        auto* client = new TGlyphraneVQKDXClient(*aAppInfo, aLibClient);
        client->AddRef();
        gClient.store(client);
        *aClient = client;
        return kClientCreated;
    });
}

void FinalizeLibrary() {
    Guarded("FinalizeLibrary", 0, [] {
        if (gState.load() != TLibraryState::Initialized)
            throw foundation::Exception("TUnitInitializer.Finalize : State != initialized!");
        gState.store(TLibraryState::Finalized);
        gUnits->Finalize();
        gUnits.reset();
        return 0;
    });
}

bool IsServiceInstalled() {
    return Guarded("IsServiceInstalled", false, [] {
        if (!EnsureLibraryInitialized()) return false;
        TServiceController* controller = ServiceController();
        if (!controller) return false;
        controller->Refresh();
        return controller->IsInstalled();
    });
}

bool IsServiceRunning() {
    return Guarded("IsServiceRunning", false, [] {
        if (!EnsureLibraryInitialized()) return false;
        TServiceController* controller = ServiceController();
        if (!controller) return false;
        controller->Refresh();
        return controller->IsRunning();
    });
}

bool IsProxyRunning() {
    return Guarded("IsProxyRunning", false, [] {
        return platform::NamedMutexExists(kProxyRunningMutex, platform::TMutexScope::User);
    });
}

bool IsProxyConnected() {
    return Guarded("IsProxyConnected", false, [] {
        return platform::NamedMutexExists(kProxyConnectedMutex, platform::TMutexScope::User);
    });
}

int32_t StartProxy() {
    return 0;
}
