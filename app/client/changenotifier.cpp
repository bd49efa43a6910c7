/*
 * Carries change notices from library threads to listeners on the main thread. Load obtains the
 * notifier interface and registers one static handler per kind of change, with this object as
 * context. A handler recovers the object from that pointer, switches to the main thread and
 * broadcasts to its listener list. Stop unhooks the handlers while the interface is still held, so
 * it has to come before Unload, which gives the interface up.
 */
#include "app/client/changenotifier.h"

#include "app/client/log.h"
#include "foundation/threadex.h"

namespace app {

namespace {
// Valid because SetHandlers registers this very class's pointer; a pointer to a base class passed
// as context could have a different address.
TLettrixChangeNotifier& Self(void* aSelf) {
    return *static_cast<TLettrixChangeNotifier*>(aSelf);
}
// The callers' lambdas capture locals by reference, so this must not return before aCall has run.
void Sync(const std::string& aName, const std::function<void()>& aCall) {
    foundation::TThreadEx::Synchronize(aCall, aName);
}
} // namespace

// Each list still holding listeners is logged by name, which points to the module or panel that
// did not unregister. The virtual Unload call resolves to this class's own version here, as
// derived parts are already gone.
TLettrixChangeNotifier::~TLettrixChangeNotifier() {
    const std::pair<bool, const char*> checks[] = {
        {fActiveChangedEvents.Empty(), "Forgot to unregister fActiveChangedEvents"},
        {fGroupChangeEvents.Empty(), "Forgot to unregister fGroupChangeEvents"},
        {fLibraryChangedEvents.Empty(), "Forgot to unregister fLibraryChangedEvents"},
        {fLibraryManagerChangedEvents.Empty(), "Forgot to unregister fLibraryManagerChangedEvents"},
        {fPluginManagerChangedEvents.Empty(), "Forgot to unregister fPluginManagerChangedEvents"},
        {fUserDataChangedEvents.Empty(), "Forgot to unregister fUserDataChangedEvents"},
        {fRegistryIssuesChangedEvents.Empty(), "Forgot to unregister fRegistryIssuesChangedEvents"},
        {fTagManagerChangedEvents.Empty(), "Forgot to unregister fTagManagerChangedEvents"},
    };
    for (const auto& [empty, text] : checks)
        if (!empty) Log(LogTag(), text);
    Unload();
}

void TLettrixChangeNotifier::Load(clientlib::IVQKDXClient* aClient) {
    Log(LogTag(), "Getting ICHANGENOTIFIER interface");
    // Gives up an interface from an earlier Load before the pointer is filled again, otherwise
    // that reference would be lost.
    ReleaseIntf(fNotifier);
    if (!Ask(aClient, clientlib::kChangeNotifierGuid, fNotifier))
        throw ELettrixExampleException(DependencyText(ClassName(), clientlib::kChangeNotifierGuid));
    Log(LogTag(), "Setting interface event handlers");
    SetHandlers(true);
}

void TLettrixChangeNotifier::Stop() {
    // Without an interface there is nothing to unhook, as when Load was not reached or Unload has
    // already run.
    if (fNotifier) SetHandlers(false);
}

void TLettrixChangeNotifier::Unload() {
    ReleaseIntf(fNotifier);
}

void TLettrixChangeNotifier::SetHandlers(bool aOn) {
    // Handlers with different signatures all become plain pointers here, so the compiler cannot
    // check them against what the library calls. A changed parameter list has to be matched on
    // both sides by hand. Switching off passes null for every handler.
    auto m = [aOn](auto aProc) { return aOn ? reinterpret_cast<void*>(aProc) : nullptr; };
    fNotifier->SetActiveChangedNotifier(this, m(&OnActiveChanged));
    fNotifier->SetLibraryChangedNotifier(this, m(&OnLibraryChanged));
    fNotifier->SetLibraryManagerChangedNotifier(this, m(&OnLibraryManagerChanged));
    fNotifier->SetPluginManagerChangedNotifier(this, m(&OnPluginManagerChanged));
    fNotifier->SetGroupChangedNotifier(this, m(&OnGroupChanged));
    fNotifier->SetUserDataChangedNotifier(this, m(&OnUserDataChanged));
    fNotifier->SetRegistryFixerChangedNotifier(this, m(&OnRegistryIssuesChanged));
    fNotifier->SetTagManagerChangedNotifier(this, m(&OnTagManagerChanged));
}

// The notice carries no values, so no lock is taken; listeners learn that something changed and
// must fetch the new state themselves.
void TLettrixChangeNotifier::OnActiveChanged(void* aSelf) {
    auto& self = Self(aSelf);
    Sync("DoBroadcastActiveChange", [&] {
        Log(self.LogTag(), "Broadcasting active change");
        self.fActiveChangedEvents.Broadcast();
    });
}

void TLettrixChangeNotifier::OnLibraryChanged(void* aSelf) {
    auto& self = Self(aSelf);
    Sync("DoBroadcastLibraryChange", [&] {
        Log(self.LogTag(), "Broadcasting library change");
        self.fLibraryChangedEvents.Broadcast();
    });
}

void TLettrixChangeNotifier::OnLibraryManagerChanged(void* aSelf) {
    auto& self = Self(aSelf);
    Sync("DoBroadcastLibraryManagerChange", [&] {
        Log(self.LogTag(), "Broadcasting librarymanager change");
        self.fLibraryManagerChangedEvents.Broadcast();
    });
}

void TLettrixChangeNotifier::OnPluginManagerChanged(void* aSelf) {
    auto& self = Self(aSelf);
    Sync("DoBroadcastPluginManagerChange", [&] {
        Log(self.LogTag(), "Broadcasting pluginmanager change");
        self.fPluginManagerChangedEvents.Broadcast();
    });
}

void TLettrixChangeNotifier::OnTagManagerChanged(void* aSelf) {
    auto& self = Self(aSelf);
    Sync("DoBroadcastTagManagerChange", [&] {
        Log(self.LogTag(), "Broadcasting tagmanager change");
        self.fTagManagerChangedEvents.Broadcast();
    });
}

void TLettrixChangeNotifier::OnGroupChanged(void* aSelf, uint32_t aSourceGroup, uint32_t aDestGroup) {
    auto& self = Self(aSelf);
    // Held until the listeners have finished, so a second group change waits its turn. Code on the
    // main thread must not wait for this lock while a library thread holds it, since that thread
    // is itself waiting for the main thread.
    std::lock_guard<std::mutex> lock(self.fGroupSyncLock);
    Sync("DoBroadcastGroupChange", [&] {
        Log(self.LogTag(), "Broadcasting group change");
        self.fGroupChangeEvents.Broadcast(aSourceGroup, aDestGroup);
    });
}

void TLettrixChangeNotifier::OnRegistryIssuesChanged(void* aSelf, uint32_t aLastIssueId,
                                                     uint32_t aTotalIssues) {
    auto& self = Self(aSelf);
    // A lock of its own, so a long registry broadcast does not hold up group or user data notices
    // at this point.
    std::lock_guard<std::mutex> lock(self.fRegIssueSyncLock);
    Sync("DoBroadcastRegistryIssuesChanged", [&] {
        Log(self.LogTag(), "Registry issueschange");
        self.fRegistryIssuesChangedEvents.Broadcast(aLastIssueId, aTotalIssues);
    });
}

void TLettrixChangeNotifier::OnUserDataChanged(void* aSelf, const uint8_t* aData, uint32_t aSize) {
    auto& self = Self(aSelf);
    // The bytes are copied with an explicit length, so zero bytes inside them survive. A null
    // aData gives an empty string whatever aSize says: null with 12 is read as length 0. The copy
    // lives in this frame until the broadcast is over.
    const std::string changes(reinterpret_cast<const char*>(aData), aData ? aSize : 0);
    std::lock_guard<std::mutex> lock(self.fUserDataSyncLock);
    Sync("DoBroadcastUserDataChange", [&] {
        Log(self.LogTag(), "Broadcasting userdata change");
        self.fUserDataChangedEvents.Broadcast(changes);
    });
}

} // namespace app
