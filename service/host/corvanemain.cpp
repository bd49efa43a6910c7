#include "service/host/corvanemain.h"

#include "foundation/exceptionhandler.h"
#include "foundation/garbagecollector.h"
#include "foundation/initializer.h"
#include "foundation/restoreswap.h"
#include "foundation/watchdog.h"
#include "platform/system.h"
#include "service/db/config.h"
#include "service/db/dbmgr.h"
#include "service/db/mrewsync.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace service {

using foundation::TExceptionHandler;
using foundation::TLockGuard;

TCorvaneModuleClassList& ModuleClassList() {
    static TCorvaneModuleClassList list;
    return list;
}

TCorvaneConnectorClassList& ConnectorClassList() {
    static TCorvaneConnectorClassList list;
    return list;
}

namespace {

std::mutex gHooksLock;
TCorvaneInstance::TStartupChecks gStartupChecks;
TCorvaneEcho gEcho;

void Echo(bool aError, const std::string& aText) {
    std::function<void(const std::string&)> echo;
    {
        std::lock_guard<std::mutex> guard(gHooksLock);
        echo = aError ? gEcho.Error : gEcho.Status;
    }
    if (echo) echo(aText);
}

// Unit of the framework: the class lists exist from here on; at its end the instance is freed.
void CorvaneMainUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) {
        ModuleClassList();
        ConnectorClassList();
    } else if (aEvent == foundation::ieFinalize) {
        if (TCorvane::GetState() == TCorvane::ssAlive) TCorvane::FreeInstance();
    }
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(CorvaneMainUnit, 40);

// The program's own folder.
std::string ProgramFolder() {
    std::string path = platform::ProgramFilePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Nobody but the service's account may add or replace anything where the service keeps its state:
// another user could hold its lock or take its pipe's name (run/), or swap its databases, vault or
// service record. A folder that others can write loses their rights; one of another account stops
// the start. A folder that does not exist yet is left to whoever creates it (privately).
bool MakeFolderPrivate(const std::string& aFolder, std::string& aError) {
    struct stat st {};
    if (stat(aFolder.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        aError = aFolder + " cannot be read";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        aError = aFolder + " is not a folder";
        return false;
    }
    if (st.st_uid != geteuid()) {
        aError = aFolder + " belongs to another account";
        return false;
    }
    if ((st.st_mode & 022) != 0 && chmod(aFolder.c_str(), st.st_mode & 0700) != 0) {
        aError = aFolder + " can be written by other accounts";
        return false;
    }
    return true;
}

// The root, run/ (made here), the service records, and the data, vault and cache folders with every
// folder between them and the root.
bool MakeServiceFoldersPrivate(std::string& aError) {
    const std::string root = platform::MachineRoot();
    const std::string run = root + "/run";
    platform::ForceFolder(run, 0700);
    struct stat st {};
    if (lstat(run.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        aError = run + " is not a folder";
        return false;
    }
    std::vector<std::string> folders{root, run, root + "/services"};
    for (const std::string& configured :
         {config::DataFolder(), config::VaultFolder(), config::CacheFolder()}) {
        std::string folder = configured;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const bool inside = folder.rfind(root + "/", 0) == 0;
        if (!inside) {
            folders.push_back(folder);
            continue;
        }
        for (size_t slash = folder.find('/', root.size() + 1);; slash = folder.find('/', slash + 1)) {
            folders.push_back(folder.substr(0, slash));
            if (slash == std::string::npos) break;
        }
    }
    for (const std::string& folder : folders)
        if (!MakeFolderPrivate(folder, aError)) return false;
    return true;
}

template <class T> void FreeAll(foundation::lists::TThreadList<T*>& aList, bool aModules) {
    TLockGuard guard(aList);
    for (int i = aList.Count() - 1; i >= 0; --i) {
        T* object = aList.Extract(i);
        std::string name = object->ClassName();
        try {
            if (aModules) {
                aList.LogStringFmt("[ModulesFree][%d] Destroying module \"%s\"", {i, name});
                TExceptionHandler::StoreInfo(
                    foundation::Format("[ModulesFree][%d] Destroying module \"%s\"", {i, name}), "Freeing");
            } else {
                aList.LogStringFmt("[ConnectorsFree][%d] Destroying connector \"%s\"", {i, name});
            }
            delete object;
            if (aModules) {
                TExceptionHandler::StoreInfo(foundation::Format("[ModulesFree][%d] Destroying module", {i}),
                                             "Freed");
                aList.LogStringFmt("[ModulesFree][%d] Module \"?\" has been destroyed\"", {i});
            } else {
                aList.LogStringFmt("[ConnectorsFree][%d] Connector \"?\" has been destroyed\"", {i});
            }
        } catch (const std::exception& e) {
            aList.LogError(aModules ? "Destroying module at index %d caused an exception: %s"
                                    : "Destroying connector at index %d caused an exception: %s",
                           {i, e.what()});
        }
    }
}

const TPassTexts kConnectorEvent[] = {
    {"Notifying connectors of event \"ModulesLoading\"", "Connectors notified",
     "[ModulesLoading][%d] Notifying Connector \"%s\"",
     "[ModulesLoading][%d] Connector \"%s\" has been notified",
     "Notifying connector at index %d caused an exception: %s"},
    {"Notifying connectors of event \"ModulesLoaded\"", "Connectors notified",
     "[ModulesLoaded][%d] Notifying Connector \"%s\"",
     "[ModulesLoaded][%d] Connector \"%s\" has been notified",
     "Notifying connector at index %d caused an exception: %s"},
    {"Notifying connectors of event \"ModulesStarting\"", "Connectors notified",
     "[ModulesStarting][%d] Notifying Connector \"%s\"",
     "[ModulesStarting][%d] Connector \"%s\" has been notified",
     "Notifying connector at index %d caused an exception: %s"},
    {"Notifying connectors of event \"ModulesStarted\"", "Connectors notified",
     "[ModulesStarted][%d] Notifying Connector \"%s\"",
     "[ModulesStarted][%d] Connector \"%s\" has been notified",
     "Notifying connector at index %d caused an exception: %s"},
    {"Notifying connectors of event \"ModulesStopping\"", "Connectors notified",
     "[ModulesStopping][%d] Notifying Connector \"%s\"",
     "[ModulesStopping][%d] Connector \"%s\" has been notified",
     "Notifying connector at index %d caused an exception: %s"},
    {"Notifying connectors of event \"ModulesStopped\"", "Connectors notified",
     "[ModulesStopped][%d] Notifying Connector \"%s\"",
     "[ModulesStopped][%d] Connector \"%s\" has been notified",
     "Notifying connector at index %d caused an exception: %s"},
    {"Notifying connectors of event \"ModulesUnloading\"", "Connectors notified",
     "[ModulesUnloading][%d] Notifying Connector \"%s\"",
     "[ModulesUnloading][%d] Connector \"%s\" has been notified",
     "Notifying connector at index %d caused an exception: %s"},
    {"Notifying connectors of event \"ModulesUnloaded\"", "Connectors notified",
     "[ModulesUnloaded][%d] Notifying Connector \"%s\"",
     "[ModulesUnloaded][%d] Connector \"%s\" has been notified",
     "Notifying connector at index %d caused an exception: %s"},
};

} // namespace

// ---- Modules ----

TCorvaneModuleList::~TCorvaneModuleList() {
    FreeAll(*this, true);
}

void TCorvaneModuleList::CreateModules() {
    CreateAll(ModuleClassList(), "Creating modules", "[ModulesCreate] Creating Module",
              "[ModulesCreate][%d] Module \"%s\" created at index [%d]",
              "Creating module at index %d caused an exception: %s", "Modules created");
}

void TCorvaneModuleList::LoadModules() {
    Pass({"Loading modules", "Modules loaded", "[ModulesLoad][%d] Loading Module \"%s\"",
          "[ModulesLoad][%d] Module \"%s\" has been loaded",
          "Loading module at index %d caused an exception: %s"},
         false, true, [](TAbstractCorvaneModule& m) { m.Load(); });
}

void TCorvaneModuleList::StartModules() {
    Pass({"Starting modules", "Modules started", "[ModulesStart][%d] Starting Module \"%s\"",
          "[ModulesStart][%d] Module \"%s\" has been started",
          "Starting module at index %d caused an exception: %s"},
         false, true, [](TAbstractCorvaneModule& m) { m.Start(); });
}

void TCorvaneModuleList::NotifyModulesStarted() {
    Pass({"Notifying ModulesStarted", "Notified ModulesStarted",
          "[ModulesStarted][%d] Notifying \"Modules Started\" Module \"%s\"",
          "[ModulesStarted][%d] Notified \"Modules Started\" Module \"%s\"",
          "Notifying \"Modules Started\" at index %d caused an exception: %s"},
         false, true, [](TAbstractCorvaneModule& m) { m.ModulesStarted(); });
}

void TCorvaneModuleList::StopModules() {
    Pass({"Stoppping modules", "Modules stopped", "[ModulesStop][%d] Stopping Module \"%s\"",
          "[ModulesStop][%d] Module \"%s\" has been stopped",
          "Stopping module at index %d caused an exception: %s"},
         true, false, [](TAbstractCorvaneModule& m) { m.Stop(); });
}

// A shut-down pass: a failure is logged and the other modules still hear of it, so that unloading
// and freeing follow.
void TCorvaneModuleList::NotifyModulesStopped() {
    Pass({"Notifying ModulesStopped", "Notified ModulesStopped",
          "[ModulesStopped][%d] Notifying \"Modules Stopped\" Module \"%s\"",
          "[ModulesStopped][%d] Notified \"Modules Stopped\" Module \"%s\"",
          "Notifying \"Modules Stopped\" at index %d caused an exception: %s"},
         false, false, [](TAbstractCorvaneModule& m) { m.ModulesStopped(); });
}

void TCorvaneModuleList::UnloadModules() {
    Pass({"Unloading modules", "Modules unloaded", "[ModulesUnload][%d] Unloading Module \"%s\"",
          "[ModulesUnload][%d] Module \"%s\" has been unloaded",
          "Unloading module at index %d caused an exception: %s"},
         true, false, [](TAbstractCorvaneModule& m) { m.Unload(); });
}

void TCorvaneModuleList::FreeModules() {
    LogString("Destroying modules");
    FreeAll(*this, true);
    LogString("Modules destroyed");
}

// ---- Connectors ----

TCorvaneConnectorList::~TCorvaneConnectorList() {
    FreeAll(*this, false);
}

void TCorvaneConnectorList::CreateConnectors() {
    CreateAll(ConnectorClassList(), "Creating connectors", "[ConnectorsCreate] Creating Connector",
              "[ConnectorsCreate][%d] Connector \"%s\" created at index [%d]",
              "Creating connector at index %d caused an exception: %s", "Connectors created");
}

void TCorvaneConnectorList::LoadConnectors() {
    Pass({"Loading connectors", "Connectors loaded", "[ConnectorsLoad][%d] Loading Connector \"%s\"",
          "[ConnectorsLoad][%d] Connector \"%s\" has been loaded",
          "Loading connector at index %d caused an exception: %s"},
         false, true, [](TAbstractCorvaneConnector& c) { c.Load(); });
}

void TCorvaneConnectorList::StartConnectors() {
    Pass({"Starting connectors", "Connectors started", "[ConnectorsStart][%d] Starting Connector \"%s\"",
          "[ConnectorsStart][%d] Connector \"%s\" has been started",
          "Starting connector at index %d caused an exception: %s"},
         false, true, [](TAbstractCorvaneConnector& c) { c.Start(); });
}

void TCorvaneConnectorList::StopConnectors() {
    Pass({"Stoppping connectors", "Connectors stopped", "[ConnectorsStop][%d] Stopping Connector \"%s\"",
          "[ConnectorsStop][%d] Connector \"%s\" has been stopped",
          "Stopping connector at index %d caused an exception: %s"},
         true, false, [](TAbstractCorvaneConnector& c) { c.Stop(); });
}

void TCorvaneConnectorList::UnloadConnectors() {
    Pass({"Unloading connectors", "Connectors unloaded", "[ConnectorsUnload][%d] Unloading Connector \"%s\"",
          "[ConnectorsUnload][%d] Connector \"%s\" has been unloaded",
          "Unloading connector at index %d caused an exception: %s"},
         true, false, [](TAbstractCorvaneConnector& c) { c.Unload(); });
}

void TCorvaneConnectorList::FreeConnectors() {
    LogString("Destroying connectors");
    FreeAll(*this, false);
    LogString("Connectors destroyed");
}

void TCorvaneConnectorList::NotifyModulesLoading() {
    Pass(kConnectorEvent[0], false, true, [](TAbstractCorvaneConnector& c) { c.ModulesLoading(); });
}
void TCorvaneConnectorList::NotifyModulesLoaded() {
    Pass(kConnectorEvent[1], false, true, [](TAbstractCorvaneConnector& c) { c.ModulesLoaded(); });
}
void TCorvaneConnectorList::NotifyModulesStarting() {
    Pass(kConnectorEvent[2], false, true, [](TAbstractCorvaneConnector& c) { c.ModulesStarting(); });
}
void TCorvaneConnectorList::NotifyModulesStarted() {
    Pass(kConnectorEvent[3], false, true, [](TAbstractCorvaneConnector& c) { c.ModulesStarted(); });
}
void TCorvaneConnectorList::NotifyModulesStopping() {
    Pass(kConnectorEvent[4], false, false, [](TAbstractCorvaneConnector& c) { c.ModulesStopping(); });
}
void TCorvaneConnectorList::NotifyModulesStopped() {
    Pass(kConnectorEvent[5], false, false, [](TAbstractCorvaneConnector& c) { c.ModulesStopped(); });
}
void TCorvaneConnectorList::NotifyModulesUnloading() {
    Pass(kConnectorEvent[6], false, false, [](TAbstractCorvaneConnector& c) { c.ModulesUnloading(); });
}
void TCorvaneConnectorList::NotifyModulesUnloaded() {
    Pass(kConnectorEvent[7], false, false, [](TAbstractCorvaneConnector& c) { c.ModulesUnloaded(); });
}

// ---- Instance ----

void TCorvaneInstance::SetStartupChecks(TStartupChecks aChecks) {
    std::lock_guard<std::mutex> guard(gHooksLock);
    gStartupChecks = std::move(aChecks);
}

void TCorvaneInstance::SetEcho(TCorvaneEcho aEcho) {
    std::lock_guard<std::mutex> guard(gHooksLock);
    gEcho = std::move(aEcho);
}

TCorvaneInstance::TCorvaneInstance() : foundation::TThreadEx() {
    SetStatus(cvsCreating);
    std::string folder = ProgramFolder();
    if (!folder.empty() && chdir(folder.c_str()) != 0)
        LogWarning("Cannot enter the program's folder " + folder);
    fMutex = std::make_unique<foundation::TNamedMutex>(kCorvaneMutexName, "TCorvaneInstance.fMutex", 0600);
    fAtom = std::make_unique<TGlobalAtom>(kCorvaneAtomName, true);
    fFirstSessionRun = !fAtom->Exists();
    fAtom->Open();
    fModules = std::make_unique<TCorvaneModuleList>(*this);
    fConnectors = std::make_unique<TCorvaneConnectorList>(*this);
    SetStatus(cvsCreated);
}

TCorvaneInstance::~TCorvaneInstance() {
    Terminate();
    if (fThreadStarted) WaitFor(foundation::INFINITE);
    SetStatus(cvsDestroying);
    fConnectors->FreeConnectors();
    fConnectors.reset();
    Assert(fModules->Count() == 0, "A ServiceModule did not unregister itself!");
    fModules.reset();
    if (fMutexHeld) {
        fMutex->Release();
        fMutexHeld = false;
    }
    fMutex.reset();
    try {
        fAtom->Close();
    } catch (const std::exception&) {
    }
    fAtom.reset();
    SetStatus(cvsDestroyed);
}

std::string TCorvaneInstance::LastError() const {
    std::lock_guard<std::mutex> guard(fErrorLock);
    return fLastError;
}

TVQKDXErrorCode TCorvaneInstance::LastErrorCode() const {
    std::lock_guard<std::mutex> guard(fErrorLock);
    return fLastErrorCode;
}

void TCorvaneInstance::StartService() {
    TExceptionHandler::StoreInfo("Corvane", "Starting");
    std::string folderError;
    if (!MakeServiceFoldersPrivate(folderError)) RaiseFmt("Start: %s", {folderError});
    if (!fMutex->TryAcquire()) {
        LogError("Service already exists!");
        RaiseFmt("Start: Another service is already running", {});
    }
    fMutexHeld = true;
    // A restore of a backup that a kill cut short in its swap is finished before any database opens:
    // the service never starts on half of one set and half of another.
    if (std::string error;
        !foundation::FinishInterruptedRestore(config::DataFolder(), config::VaultFolder(), error))
        RaiseFmt("Start: %s", {error});
    {
        std::lock_guard<std::mutex> guard(fStartDoneLock);
        fStartPending = true;
        fStartFailed = false;
    }
    SetStatus(cvsStartingService);
    {
        // The service thread's first state must not come before this one, or this one would
        // overwrite it: a thread already started would then look as if it were still starting.
        std::lock_guard<std::recursive_mutex> guard(fStatusLock);
        fThreadStarted = true;
        Start();
        fRunning = true;
        SetStatus(cvsStartedService);
    }
    TExceptionHandler::StoreInfo("Corvane", "Started");
}

void TCorvaneInstance::StopService() {
    TExceptionHandler::StoreInfo("Corvane", "Stopping");
    TExceptionHandler::SetClosing(true);
    foundation::TWatchDog::WatchIt(true, 30);
    if (Terminated()) return;
    SetStatus(cvsStoppingService);
    Terminate();
    if (fThreadStarted && !WaitFor(15000)) LogError("StopService WaitFor CorvaneInstance failed");
    if (fMutexHeld) {
        fMutex->Release();
        fMutexHeld = false;
    }
    fRunning = false;
    foundation::TGarbageCollector::Instance().SetActive(false);
    SetStatus(cvsStoppedService);
    TExceptionHandler::StoreInfo("Corvane", "Stopped");
}

void TCorvaneInstance::SetFatalError(const std::string& aMessage, TVQKDXErrorCode aCode) {
    std::lock_guard<std::recursive_mutex> guard(fStatusLock);
    if (fIntStatus.load() == cvsFatalError) {
        LogWarning("SetFatalError while already in an errorstate: \"%s\"", {aMessage});
        return;
    }
    {
        std::lock_guard<std::mutex> errorGuard(fErrorLock);
        fLastError = aMessage;
        fLastErrorCode = aCode;
    }
    Echo(true, aMessage);
    SetStatus(cvsFatalError);
}

void TCorvaneInstance::SetStatus(TCorvaneStatus aStatus) {
    std::lock_guard<std::recursive_mutex> guard(fStatusLock);
    if (fIntStatus.load() == cvsFatalError && aStatus <= cvsStarted) return;
    fIntStatus = aStatus;
    if (aStatus != cvsCreating && aStatus != cvsDestroyed) {
        if (fConnectors) fConnectors->DispatchStatus(aStatus);
        if (fModules) fModules->DispatchStatus(aStatus);
    }
    const char* text = CorvaneStatusText(aStatus);
    if (!text) {
        Assert(false, "Unknown status");
        return;
    }
    LogString(text);
    Echo(false, text);
    if (aStatus == cvsStarted || aStatus == cvsFatalError || aStatus == cvsStopping) {
        {
            // The outcome is kept apart from the state, which the stop's states overwrite.
            std::lock_guard<std::mutex> startGuard(fStartDoneLock);
            if (aStatus == cvsFatalError || (aStatus == cvsStopping && fStartPending)) fStartFailed = true;
            fStartPending = false;
        }
        fStartDoneCond.notify_all();
    }
}

bool TCorvaneInstance::WaitStartDone(const std::atomic<bool>& aCancel) {
    return WaitStartDone(std::function<bool()>([&aCancel] { return aCancel.load(); }));
}

bool TCorvaneInstance::WaitStartDone(const std::function<bool()>& aCancelled) {
    std::unique_lock<std::mutex> guard(fStartDoneLock);
    fStartDoneCond.wait(guard, [&] { return !fStartPending || aCancelled(); });
    return !aCancelled() && !fStartFailed;
}

void TCorvaneInstance::WakeStartWaiters() {
    { std::lock_guard<std::mutex> guard(fStartDoneLock); }
    fStartDoneCond.notify_all();
}

bool TCorvaneInstance::RunStartupChecks() {
    TStartupChecks checks;
    {
        std::lock_guard<std::mutex> guard(gHooksLock);
        checks = gStartupChecks;
    }
    std::string error;
    bool passed = checks ? checks(error) : RunDatabaseStartupChecks(error);
    if (!passed) SetFatalError(error, ecUnknown);
    return passed;
}

void TCorvaneInstance::StartPhases() {
    SetStatus(cvsCreatingSVCObjects);
    fMainDBSync = foundation::TThreadEx::Create<TMREWSynchronizer>(std::string("DBMain"));
    fMainDBSync->Start();
    fViewDBSync = foundation::TThreadEx::Create<TMREWSynchronizer>(std::string("DBView"));
    fViewDBSync->Start();
    fModules->CreateModules();
    SetStatus(cvsCreatedSVCObjects);

    SetStatus(cvsLoadingSVCObjects);
    fConnectors->NotifyModulesLoading();
    fModules->LoadModules();
    fConnectors->NotifyModulesLoaded();
    SetStatus(cvsLoadedSVCObjects);

    SetStatus(cvsStartingSVCObjects);
    fConnectors->NotifyModulesStarting();
    fModules->StartModules();
    fModules->NotifyModulesStarted();
    fConnectors->NotifyModulesStarted();
    SetStatus(cvsStartedSVCObjects);
}

// Every step of the way down logs its failures and goes on.
void TCorvaneInstance::StopPhases() {
    auto guarded = [this](auto aStep) {
        try {
            aStep();
        } catch (const std::exception& e) {
            LogError(e.what());
        } catch (...) {
            LogError("Unknown exception while stopping");
        }
    };
    SetStatus(cvsStoppingSVCObjects);
    guarded([this] { fConnectors->NotifyModulesStopping(); });
    guarded([this] { fModules->StopModules(); });
    guarded([this] { fModules->NotifyModulesStopped(); });
    guarded([this] { fConnectors->NotifyModulesStopped(); });
    SetStatus(cvsStoppedSVCObjects);

    SetStatus(cvsUnloadingSVCObjects);
    guarded([this] { fConnectors->NotifyModulesUnloading(); });
    guarded([this] { fModules->UnloadModules(); });
    guarded([this] { fConnectors->NotifyModulesUnloaded(); });
    SetStatus(cvsUnloadedSVCObjects);

    SetStatus(cvsDestroyingSVCObjects);
    guarded([this] { fModules->FreeModules(); });
    fViewDBSync.reset();
    fMainDBSync.reset();
    SetStatus(cvsDestroyedSVCObjects);

    guarded([this] { fConnectors->StopConnectors(); });
    guarded([this] { fConnectors->UnloadConnectors(); });
    guarded([this] { fConnectors->FreeConnectors(); });
}

void TCorvaneInstance::Execute() {
    SetStatus(cvsStarting);
    try {
        fConnectors->CreateConnectors();
        fConnectors->LoadConnectors();
        SetStatus(cvsStartingCONObjects);
        fConnectors->StartConnectors();
        if (RunStartupChecks()) StartPhases();
        SetStatus(cvsStarted);
    } catch (const foundation::Exception& e) {
        SetFatalError(e.Message());
    }
    while (!Terminated())
        Sleep(10);
    SetStatus(cvsStopping);
    StopPhases();
    SetStatus(cvsStopped);
}

} // namespace service
