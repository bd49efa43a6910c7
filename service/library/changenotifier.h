// The service module through which every catalogue change is announced: eight multicast lists,
// one per kind of change. It keeps no data besides the lists and starts no thread.
#pragma once

#include "foundation/methodlist.h"
#include "service/host/modules.h"
#include "service/payloads/changenotification.h"

namespace service {

FOUNDATION_EXCEPTION(EChangeNotifierException, ECorvaneModuleException);

using TActiveChangedEvent = foundation::TMethod<>;
using TGroupChangedEvent = foundation::TMethod<uint32_t, uint32_t>;
using TLibraryChangedEvent = foundation::TMethod<>;
using TLibraryManagerChangedEvent = foundation::TMethod<>;
using TPluginManagerChangedEvent = foundation::TMethod<>;
using TRegistryIssuesChangedEvent = foundation::TMethod<uint32_t, uint32_t>;
// The list is borrowed for the call; listeners must not keep it.
using TUserDataChangedEvent = foundation::TMethod<const TChangeNotificationList&>;
using TTagManagerChangedEvent = foundation::TMethod<>;

using TActiveChangedEvents = foundation::TThreadSafeMethodList<TActiveChangedEvent>;
using TGroupChangeEvents = foundation::TThreadSafeMethodList<TGroupChangedEvent>;
using TLibraryChangedEvents = foundation::TThreadSafeMethodList<TLibraryChangedEvent>;
using TLibraryManagerChangedEvents = foundation::TThreadSafeMethodList<TLibraryManagerChangedEvent>;
using TPluginManagerChangedEvents = foundation::TThreadSafeMethodList<TPluginManagerChangedEvent>;
using TRegistryIssuesChangedEvents = foundation::TThreadSafeMethodList<TRegistryIssuesChangedEvent>;
using TUserDataChangedEvents = foundation::TThreadSafeMethodList<TUserDataChangedEvent>;
using TTagManagerChangedEvents = foundation::TThreadSafeMethodList<TTagManagerChangedEvent>;

class TChangeNotifier : public TCorvaneModule {
public:
    explicit TChangeNotifier(TCorvaneInstance& aService);
    ~TChangeNotifier() override;
    FOUNDATION_CLASS(TChangeNotifier, EChangeNotifierException, "Modules.ChangeNotifier");
    static const char* StaticClassName() { return "TChangeNotifier"; }

    void AddActiveChangeNotifier(const TActiveChangedEvent& aEvent);
    void AddGroupChangeNotifier(const TGroupChangedEvent& aEvent);
    void AddLibraryChangeNotifier(const TLibraryChangedEvent& aEvent);
    void AddLibraryManagerChangeNotifier(const TLibraryManagerChangedEvent& aEvent);
    void AddPluginManagerChangeNotifier(const TPluginManagerChangedEvent& aEvent);
    void AddRegistryIssuesChangedNotifier(const TRegistryIssuesChangedEvent& aEvent);
    void AddTagManagerChangedNotifier(const TTagManagerChangedEvent& aEvent);
    void AddUserDataChangeNotifier(const TUserDataChangedEvent& aEvent);

    void RemoveActiveChangeNotifier(const TActiveChangedEvent& aEvent);
    void RemoveGroupChangeNotifier(const TGroupChangedEvent& aEvent);
    void RemoveLibraryChangeNotifier(const TLibraryChangedEvent& aEvent);
    void RemoveLibraryManagerChangeNotifier(const TLibraryManagerChangedEvent& aEvent);
    void RemovePluginManagerChangeNotifier(const TPluginManagerChangedEvent& aEvent);
    void RemoveRegistryIssuesChangedNotifier(const TRegistryIssuesChangedEvent& aEvent);
    void RemoveTagManagerChangedNotifier(const TTagManagerChangedEvent& aEvent);
    void RemoveUserDataChangeNotifier(const TUserDataChangedEvent& aEvent);

    // Each calls every listener of its list on the calling thread, in list order, under the
    // list's lock. A listener that raises ends the broadcast; the error reaches the caller.
    void BroadcastActiveChange();
    void BroadcastGroupChange(uint32_t aSourceGroup, uint32_t aDestGroup);
    void BroadcastLibraryChange();
    void BroadcastLibraryManagerChange();
    void BroadcastPluginmanagerChange();
    void BroadcastRegistryIssuesChange(uint32_t aLastIssueId, uint32_t aTotalIssues);
    void BroadcastTagManagerChanged();
    void BroadcastUserDataChange(const TChangeNotificationList& aChanges);

private:
    std::unique_ptr<TActiveChangedEvents> fActiveChangedEvents;
    std::unique_ptr<TGroupChangeEvents> fGroupChangeEvents;
    std::unique_ptr<TLibraryChangedEvents> fLibraryChangedEvents;
    std::unique_ptr<TLibraryManagerChangedEvents> fLibraryManagerChangedEvents;
    std::unique_ptr<TPluginManagerChangedEvents> fPluginManagerChangedEvents;
    std::unique_ptr<TRegistryIssuesChangedEvents> fRegistryIssuesChangedEvents;
    std::unique_ptr<TUserDataChangedEvents> fUserDataChangedEvents;
    std::unique_ptr<TTagManagerChangedEvents> fTagManagerChangedEvents;
};

} // namespace service
