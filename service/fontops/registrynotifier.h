// Registry change notifiers: each notifier watches one key (optionally its whole subtree) and has
// its handler called on the process's one waiter thread whenever the key changes.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/synchronisation.h"
#include "foundation/threadex.h"
#include "platform/registry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service {

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(ERegistryChangeNotifierException, Exception);

// Notify filters, numbered as the system's; the registry layer reports every kind of change.
constexpr uint32_t REG_NOTIFY_CHANGE_NAME = 0x1;
constexpr uint32_t REG_NOTIFY_CHANGE_LAST_SET = 0x4;

class TCustomRegistryChangeNotifier : public foundation::TObjectEx {
public:
    TCustomRegistryChangeNotifier();
    ~TCustomRegistryChangeNotifier() override;
    TCustomRegistryChangeNotifier(const TCustomRegistryChangeNotifier&) = delete;
    TCustomRegistryChangeNotifier& operator=(const TCustomRegistryChangeNotifier&) = delete;

    FOUNDATION_CLASS(TCustomRegistryChangeNotifier, ERegistryChangeNotifierException);

    // False when the key cannot be opened (nothing is registered then); raises when the waiter
    // thread already serves its most notifiers.
    // A non-empty aUser watches that account's hive instead of aRootKey.
    bool Open(platform::TRegHive aRootKey, const std::string& aKey, bool aRecursive, uint32_t aEvents,
              const std::string& aUser = std::string());
    void Close();
    void ArmNotification();

    bool Enabled() const { return fEnabled.load(); }
    void SetEnabled(bool aEnabled) { fEnabled.store(aEnabled); }
    bool Opened() const { return fOpened; }
    foundation::TEventObject& RegistryEvent() { return fRegistryEvent; }

    // Called on the waiter thread, which holds its list lock: handlers must be short and must not
    // open or close notifiers.
    virtual void DoChange() {}

private:
    std::atomic<bool> fEnabled{false};
    foundation::TEventObject fRegistryEvent;
    std::unique_ptr<platform::TRegistry> fRegistry;
    bool fRecursive = false;
    uint32_t fEvents = 0;
    bool fOpened = false;
};

class TRegistryChangeNotifier : public TCustomRegistryChangeNotifier {
public:
    using TOnChange = std::function<void(TRegistryChangeNotifier* aSender)>;
    FOUNDATION_CLASS(TRegistryChangeNotifier);
    // Set before the notifier is opened or while it is disabled.
    TOnChange OnChange;
    void DoChange() override {
        if (OnChange) OnChange(this);
    }
};

// Waits on the events of every open notifier at once.
class TRegistryChangeNotifierThread : public foundation::TThreadEx {
public:
    // With the list-changed event, one wait covers the most objects the system allows.
    static constexpr size_t kMaxNotifiers = platform::kMaximumWaitObjects - 1;

    TRegistryChangeNotifierThread();
    ~TRegistryChangeNotifierThread() override;
    FOUNDATION_CLASS(TRegistryChangeNotifierThread, ERegistryChangeNotifierException);

    // Both return once the thread waits on the new set.
    void RegisterNotifier(TCustomRegistryChangeNotifier* aNotifier);
    void UnRegisterNotifier(TCustomRegistryChangeNotifier* aNotifier);

    // The process's waiter thread, started on first use and freed at exit.
    static TRegistryChangeNotifierThread& Instance();

protected:
    void Execute() override;
    void TerminatedSet() override { fListChanged.Signal(); }

private:
    void ChangeList(TCustomRegistryChangeNotifier* aNotifier, bool aAdd);
    void RebuildEventList();

    std::vector<TCustomRegistryChangeNotifier*> fNotifierList;
    foundation::TCriticalSection fListLock;
    foundation::TCriticalSection fRegisterLock;
    foundation::TEventObject fListChanged;
    foundation::TEventObject fListUpdated;
    std::vector<platform::WaitItem> fEventList;
    size_t fEventCount = 0;
};

} // namespace service
