// Turns the service's change notices, which the library delivers on its own threads, into
// broadcasts on the main thread to the listeners that the program's modules and panels register.
#pragma once

#include "app/client/listeners.h"
#include "app/client/lxmodule.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace app {

FOUNDATION_EXCEPTION(ELettrixExampleException, ELettrixClientModuleException);

class TLettrixChangeNotifier : public TLettrixClientModule {
public:
    using TActiveChangedEvents = TListenerList<>;
    using TGroupChangeEvents = TListenerList<uint32_t, uint32_t>;
    using TLibraryChangedEvents = TListenerList<>;
    using TLibraryManagerChangedEvents = TListenerList<>;
    using TPluginManagerChangedEvents = TListenerList<>;
    // The serialised change list as the service sent it; valid only during the broadcast.
    using TUserDataChangedEvents = TListenerList<const std::string&>;
    using TRegistryIssuesChangedEvents = TListenerList<uint32_t, uint32_t>;
    using TTagManagerChangedEvents = TListenerList<>;

    ~TLettrixChangeNotifier() override;
    const char* ClassName() const override { return "TLettrixChangeNotifier"; }
    std::string LogTag() const override { return "Module.ChangeNotifier"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Stop() override;
    void Unload() override;

    TActiveChangedEvents& ActiveChanged() { return fActiveChangedEvents; }
    TGroupChangeEvents& GroupChange() { return fGroupChangeEvents; }
    TLibraryChangedEvents& LibraryChanged() { return fLibraryChangedEvents; }
    TLibraryManagerChangedEvents& LibraryManagerChanged() { return fLibraryManagerChangedEvents; }
    TPluginManagerChangedEvents& PluginManagerChanged() { return fPluginManagerChangedEvents; }
    TUserDataChangedEvents& UserDataChanged() { return fUserDataChangedEvents; }
    TRegistryIssuesChangedEvents& RegistryIssuesChanged() { return fRegistryIssuesChangedEvents; }
    TTagManagerChangedEvents& TagManagerChanged() { return fTagManagerChangedEvents; }

    // The library's handlers (library threads): each broadcasts on the main thread and returns
    // once the listeners have run.
    static void OnActiveChanged(void* aSelf);
    static void OnLibraryChanged(void* aSelf);
    static void OnLibraryManagerChanged(void* aSelf);
    static void OnPluginManagerChanged(void* aSelf);
    static void OnGroupChanged(void* aSelf, uint32_t aSourceGroup, uint32_t aDestGroup);
    static void OnUserDataChanged(void* aSelf, const uint8_t* aData, uint32_t aSize);
    static void OnRegistryIssuesChanged(void* aSelf, uint32_t aLastIssueId, uint32_t aTotalIssues);
    static void OnTagManagerChanged(void* aSelf);

private:
    void SetHandlers(bool aOn);

    clientlib::IGlyphraneChangeNotifier* fNotifier = nullptr;
    TActiveChangedEvents fActiveChangedEvents;
    TGroupChangeEvents fGroupChangeEvents;
    TLibraryChangedEvents fLibraryChangedEvents;
    TLibraryManagerChangedEvents fLibraryManagerChangedEvents;
    TPluginManagerChangedEvents fPluginManagerChangedEvents;
    TUserDataChangedEvents fUserDataChangedEvents;
    TRegistryIssuesChangedEvents fRegistryIssuesChangedEvents;
    TTagManagerChangedEvents fTagManagerChangedEvents;
    // Keep one kind's hand-over values stable until its broadcast ends.
    std::mutex fGroupSyncLock, fRegIssueSyncLock, fUserDataSyncLock;
};

} // namespace app
