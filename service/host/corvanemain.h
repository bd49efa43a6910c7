// The service instance and the framework of its modules and connectors: the objects the instance
// creates from the registered classes and takes through their phases, the locked lists that hold
// them, and the 26 states the instance reports to all of them.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/liststhreadlist.h"
#include "foundation/singleton.h"
#include "foundation/synchronisation.h"
#include "foundation/threadex.h"
#include "service/host/atom.h"
#include "service/host/status.h"
#include "service/protocol/errorcodes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

namespace service {

using foundation::Exception;
FOUNDATION_EXCEPTION(ECorvaneException, Exception);
FOUNDATION_EXCEPTION(ECorvaneObjectException, Exception);
FOUNDATION_EXCEPTION(ECorvaneModuleException, ECorvaneObjectException);
FOUNDATION_EXCEPTION(ECorvaneConnectorException, ECorvaneObjectException);
FOUNDATION_EXCEPTION(ECorvaneObjectListException, Exception);

class TCorvaneInstance;
class TMREWSynchronizer;

// Base of modules and connectors: knows the instance that owns it.
class TCorvaneObject : public foundation::TObjectEx {
public:
    explicit TCorvaneObject(TCorvaneInstance& aService) : fService(aService) {}
    FOUNDATION_CLASS(TCorvaneObject, ECorvaneException);
    int GetLogTag() const override { return RegLogTag(ClassName()); }
    // Every state change of the instance (Part of the dispatch; see TCorvaneObjectList).
    virtual void StatusChanged(TCorvaneStatus /*aStatus*/) {}
    TCorvaneInstance& Service() const { return fService; }

protected:
    TCorvaneInstance& fService;
};

// A class reference of a module or connector: its name and how to create one.
template <class TBase> struct TCorvaneObjectClass {
    const char* Name = nullptr;
    TBase* (*Create)(TCorvaneInstance& aService) = nullptr;
    const std::type_info* Type = nullptr;

    template <class T> static TCorvaneObjectClass Of() {
        return TCorvaneObjectClass{T::StaticClassName(),
                                   [](TCorvaneInstance& aService) -> TBase* { return new T(aService); },
                                   &typeid(T)};
    }
    bool operator==(const TCorvaneObjectClass& aOther) const { return Type == aOther.Type; }
};

class TAbstractCorvaneModule;
class TAbstractCorvaneConnector;
using TCorvaneModuleClass = TCorvaneObjectClass<TAbstractCorvaneModule>;
using TCorvaneConnectorClass = TCorvaneObjectClass<TAbstractCorvaneConnector>;
using TCorvaneModuleClassList = foundation::lists::TThreadList<TCorvaneModuleClass>;
using TCorvaneConnectorClassList = foundation::lists::TThreadList<TCorvaneConnectorClass>;

// The process's registered classes, in registration order.
TCorvaneModuleClassList& ModuleClassList();
TCorvaneConnectorClassList& ConnectorClassList();

class TAbstractCorvaneModule : public TCorvaneObject {
public:
    using TCorvaneObject::TCorvaneObject;
    FOUNDATION_CLASS(TAbstractCorvaneModule);
    static const char* StaticClassName() { return "TAbstractCorvaneModule"; }

    // Class procedures: the same class registered twice is created twice.
    template <class T> static void Register() {
        auto cls = TCorvaneModuleClass::Of<T>();
        foundation::TObjectEx().LogStringFmt("Registering module %s", {cls.Name});
        ModuleClassList().Add(cls);
    }
    template <class T> static void Unregister() {
        auto cls = TCorvaneModuleClass::Of<T>();
        foundation::TObjectEx().LogStringFmt("Unregistering module %s", {cls.Name});
        ModuleClassList().Remove(cls);
    }

    virtual void Load() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Unload() = 0;
    virtual void ModulesStarted() = 0;
    virtual void ModulesStopped() = 0;
};

class TAbstractCorvaneConnector : public TCorvaneObject {
public:
    using TCorvaneObject::TCorvaneObject;
    FOUNDATION_CLASS(TAbstractCorvaneConnector);
    static const char* StaticClassName() { return "TAbstractCorvaneConnector"; }

    template <class T> static void Register() {
        auto cls = TCorvaneConnectorClass::Of<T>();
        foundation::TObjectEx().LogStringFmt("Registering connector %s", {cls.Name});
        ConnectorClassList().Add(cls);
    }
    template <class T> static void Unregister() {
        ConnectorClassList().Remove(TCorvaneConnectorClass::Of<T>());
    }

    virtual void Load() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Unload() = 0;
    virtual void ModulesLoading() = 0;
    virtual void ModulesLoaded() = 0;
    virtual void ModulesStarting() = 0;
    virtual void ModulesStarted() = 0;
    virtual void ModulesStopping() = 0;
    virtual void ModulesStopped() = 0;
    virtual void ModulesUnloading() = 0;
    virtual void ModulesUnloaded() = 0;
};

// The texts of one pass over a list (see the pass operations of the two lists).
struct TPassTexts {
    const char* Opening;
    const char* Closing;
    const char* Before;    // per object, with the index and the class name
    const char* After;     // per object, with the index and the class name
    const char* Exception; // with the index and the message
};

// The instances of one kind, in creation order; owns them.
template <class T> class TCorvaneObjectList : public foundation::lists::TThreadList<T*> {
public:
    explicit TCorvaneObjectList(TCorvaneInstance& aService) : fService(aService) {}
    FOUNDATION_CLASS(TCorvaneObjectList, ECorvaneObjectListException);

    // Hands the state to every object; a failing object is logged and the next one follows.
    void DispatchStatus(TCorvaneStatus aStatus) {
        foundation::TLockGuard guard(*this);
        for (int i = 0; i < this->Count(); ++i) {
            try {
                this->Items(i)->StatusChanged(aStatus);
            } catch (const std::exception& e) {
                this->LogError("Dispatching a status change to object at index %d caused an exceptoion: %s",
                               {i, e.what()});
            } catch (...) {
                this->LogError("Dispatching a status change to object at index %d caused an exceptoion: %s",
                               {i, "unknown exception"});
            }
        }
    }

protected:
    // Calls aHook on every object under the list's lock. A failure is logged and either raised
    // again (ending the pass) or passed over.
    template <class THook> void Pass(const TPassTexts& aTexts, bool aBackwards, bool aReraise, THook aHook) {
        this->LogString(aTexts.Opening);
        foundation::TLockGuard guard(*this);
        const int count = this->Count();
        for (int n = 0; n < count; ++n) {
            const int i = aBackwards ? count - 1 - n : n;
            T* object = this->Items(i);
            try {
                this->LogStringFmt(aTexts.Before, {i, object->ClassName()});
                aHook(*object);
                this->LogStringFmt(aTexts.After, {i, object->ClassName()});
            } catch (const std::exception& e) {
                this->LogError(aTexts.Exception, {i, e.what()});
                if (aReraise) throw;
            } catch (...) {
                this->LogError(aTexts.Exception, {i, "unknown exception"});
                if (aReraise) throw;
            }
        }
        this->LogString(aTexts.Closing);
    }

    // Creates one object of every registered class, first to last.
    template <class TClassList>
    void CreateAll(TClassList& aClasses, const char* aOpening, const char* aBefore, const char* aCreated,
                   const char* aException, const char* aClosing) {
        this->LogString(aOpening);
        foundation::TLockGuard guard(*this);
        foundation::TLockGuard classGuard(aClasses);
        for (int i = 0; i < aClasses.Count(); ++i) {
            try {
                this->LogString(aBefore);
                T* object = aClasses.Items(i).Create(fService);
                int index = this->Add(object);
                this->LogStringFmt(aCreated, {i, object->ClassName(), index});
            } catch (const std::exception& e) {
                this->LogError(aException, {i, e.what()});
                throw;
            }
        }
        this->LogString(aClosing);
    }

    TCorvaneInstance& fService;
};

class TCorvaneModuleList : public TCorvaneObjectList<TAbstractCorvaneModule> {
public:
    using TCorvaneObjectList::TCorvaneObjectList;
    FOUNDATION_CLASS(TCorvaneModuleList);
    int GetLogTag() const override { return RegLogTag("Corvane.Modules"); }
    ~TCorvaneModuleList() override;

    void CreateModules();
    void LoadModules();
    void StartModules();
    void NotifyModulesStarted();
    void StopModules();
    void NotifyModulesStopped();
    void UnloadModules();
    void FreeModules();
};

class TCorvaneConnectorList : public TCorvaneObjectList<TAbstractCorvaneConnector> {
public:
    using TCorvaneObjectList::TCorvaneObjectList;
    FOUNDATION_CLASS(TCorvaneConnectorList);
    int GetLogTag() const override { return RegLogTag("Corvane.Connectors"); }
    ~TCorvaneConnectorList() override;

    void CreateConnectors();
    void LoadConnectors();
    void StartConnectors();
    void StopConnectors();
    void UnloadConnectors();
    void FreeConnectors();
    void NotifyModulesLoading();
    void NotifyModulesLoaded();
    void NotifyModulesStarting();
    void NotifyModulesStarted();
    void NotifyModulesStopping();
    void NotifyModulesStopped();
    void NotifyModulesUnloading();
    void NotifyModulesUnloaded();
};

// Where a run by hand shows its states and failures; empty members show nothing.
struct TCorvaneEcho {
    std::function<void(const std::string&)> Status;
    std::function<void(const std::string&)> Error;
};

// The service: one thread that drives connectors and modules through start-up and shut-down.
class TCorvaneInstance : public foundation::TThreadEx {
public:
    TCorvaneInstance();
    ~TCorvaneInstance() override;
    FOUNDATION_CLASS(TCorvaneInstance, ECorvaneException, "Corvane");
    static const char* StaticClassName() { return "TCorvaneInstance"; }

    void StartService();
    void StopService();
    void SetFatalError(const std::string& aMessage, TVQKDXErrorCode aCode = ecUnknown);

    bool FirstSessionRun() const { return fFirstSessionRun; }
    TMREWSynchronizer* MainDBSync() const { return fMainDBSync.get(); }
    TMREWSynchronizer* ViewDBSync() const { return fViewDBSync.get(); }
    std::string LastError() const;
    TVQKDXErrorCode LastErrorCode() const;
    TCorvaneStatus Status() const { return fIntStatus.load(); }
    bool IsRunning() const { return fRunning.load(); }

    TCorvaneModuleList& Modules() { return *fModules; }
    TCorvaneConnectorList& Connectors() { return *fConnectors; }

    // The running module whose class is exactly T (a subclass does not match).
    template <class T> T& GetModule() {
        Assert(foundation::TThreadEx::Current() == this,
               "Use GetModule only in the TCorvaneInstance context!");
        const TCorvaneStatus status = Status();
        Assert((status >= cvsLoadingSVCObjects && status <= cvsUnloadingSVCObjects) ||
                   status == cvsFatalError,
               "GetModule only works if the modules are actually there...");
        {
            foundation::TLockGuard guard(*fModules);
            for (int i = 0; i < fModules->Count(); ++i) {
                TAbstractCorvaneModule* module = fModules->Items(i);
                if (typeid(*module) == typeid(T)) return static_cast<T&>(*module);
            }
        }
        RaiseFmt("Module \"%s\" does not exist!", {T::StaticClassName()});
    }

    // The checks run before any module is created; false with the fatal error text when one fails.
    using TStartupChecks = std::function<bool(std::string& aFatalError)>;
    // Tests replace the database checks; an empty value restores them.
    static void SetStartupChecks(TStartupChecks aChecks);
    static void SetEcho(TCorvaneEcho aEcho);

    // Work kept off the start's path waits here while a start is under way: true once the start
    // went through (at once when none is under way), false when it failed or aCancel was set.
    bool WaitStartDone(const std::atomic<bool>& aCancel);
    // The same for a thread whose stop is a predicate (a terminated worker); its stop wakes the
    // waiters through WakeStartWaiters.
    bool WaitStartDone(const std::function<bool()>& aCancelled);
    // Wakes the waiters above to look at their cancel flags again.
    void WakeStartWaiters();

protected:
    void Execute() override;

private:
    void SetStatus(TCorvaneStatus aStatus);
    bool RunStartupChecks();
    void StartPhases();
    void StopPhases();

    std::unique_ptr<TGlobalAtom> fAtom;
    std::unique_ptr<foundation::TNamedMutex> fMutex;
    bool fFirstSessionRun = false;
    std::atomic<TCorvaneStatus> fIntStatus{cvsCreating};
    std::atomic<bool> fRunning{false};
    std::string fLastError;
    TVQKDXErrorCode fLastErrorCode = ecUnknown;
    std::unique_ptr<TMREWSynchronizer, foundation::TThreadExDeleter> fMainDBSync;
    std::unique_ptr<TMREWSynchronizer, foundation::TThreadExDeleter> fViewDBSync;
    std::unique_ptr<TCorvaneConnectorList> fConnectors;
    std::unique_ptr<TCorvaneModuleList> fModules;
    // Check, store and dispatch of a state happen as one step, so that a state of the start-up
    // can never follow the fatal state.
    mutable std::recursive_mutex fStatusLock;
    // Only for the error's text and code: socket threads read them while a state is dispatched.
    mutable std::mutex fErrorLock;
    bool fMutexHeld = false;
    bool fThreadStarted = false;
    std::mutex fStartDoneLock;
    std::condition_variable fStartDoneCond;
    bool fStartPending = false;
    bool fStartFailed = false;
};

// The process's one instance, created on first use.
class TCorvane : public foundation::TSingleton<TCorvaneInstance, ECorvaneException> {
public:
    FOUNDATION_CLASS(TCorvane);
    int GetLogTag() const override { return RegLogTag("Corvane"); }
};

// Names of the two system objects of the service.
inline constexpr const char* kCorvaneMutexName = "Global\\{6E1B2D97-C0A5-4F38-9B7D-15E8C2A4F06B}";
inline constexpr const char* kCorvaneAtomName = "{6E1B2D97-C0A5-4F38-9B7D-15E8C2A4F06B}";

} // namespace service
