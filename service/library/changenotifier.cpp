#include "service/library/changenotifier.h"

#include "foundation/initializer.h"

namespace service {

namespace {

void ChangeNotifierUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TChangeNotifier>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(ChangeNotifierUnit, 50);

// Calls every listener with the lock held for the whole broadcast; the count is read once.
template <class TList, class... Args> void Fire(TList& aList, Args&&... aArgs) {
    foundation::TLockGuard guard(aList);
    const int count = aList.Count();
    for (int i = 0; i < count; ++i)
        aList.GetItem(i)(aArgs...);
}

} // namespace

TChangeNotifier::TChangeNotifier(TCorvaneInstance& aService)
    : TCorvaneModule(aService), fActiveChangedEvents(std::make_unique<TActiveChangedEvents>()),
      fGroupChangeEvents(std::make_unique<TGroupChangeEvents>()),
      fLibraryChangedEvents(std::make_unique<TLibraryChangedEvents>()),
      fLibraryManagerChangedEvents(std::make_unique<TLibraryManagerChangedEvents>()),
      fPluginManagerChangedEvents(std::make_unique<TPluginManagerChangedEvents>()),
      fRegistryIssuesChangedEvents(std::make_unique<TRegistryIssuesChangedEvents>()),
      fUserDataChangedEvents(std::make_unique<TUserDataChangedEvents>()),
      fTagManagerChangedEvents(std::make_unique<TTagManagerChangedEvents>()) {}

TChangeNotifier::~TChangeNotifier() {
    fTagManagerChangedEvents.reset();
    fUserDataChangedEvents.reset();
    fRegistryIssuesChangedEvents.reset();
    fPluginManagerChangedEvents.reset();
    fLibraryManagerChangedEvents.reset();
    fLibraryChangedEvents.reset();
    fGroupChangeEvents.reset();
    fActiveChangedEvents.reset();
}

void TChangeNotifier::AddActiveChangeNotifier(const TActiveChangedEvent& aEvent) {
    LogString("Adding active change notifier");
    fActiveChangedEvents->Add(aEvent);
}
void TChangeNotifier::AddGroupChangeNotifier(const TGroupChangedEvent& aEvent) {
    LogString("Adding group change notifier");
    fGroupChangeEvents->Add(aEvent);
}
void TChangeNotifier::AddLibraryChangeNotifier(const TLibraryChangedEvent& aEvent) {
    LogString("Adding library change notifier");
    fLibraryChangedEvents->Add(aEvent);
}
void TChangeNotifier::AddLibraryManagerChangeNotifier(const TLibraryManagerChangedEvent& aEvent) {
    LogString("Adding library manager change notifier");
    fLibraryManagerChangedEvents->Add(aEvent);
}
void TChangeNotifier::AddPluginManagerChangeNotifier(const TPluginManagerChangedEvent& aEvent) {
    LogString("Adding plugin manager change notifier");
    fPluginManagerChangedEvents->Add(aEvent);
}
void TChangeNotifier::AddRegistryIssuesChangedNotifier(const TRegistryIssuesChangedEvent& aEvent) {
    LogString("Adding registry issues change notifier");
    fRegistryIssuesChangedEvents->Add(aEvent);
}
void TChangeNotifier::AddTagManagerChangedNotifier(const TTagManagerChangedEvent& aEvent) {
    LogString("Adding tag manager change notifier");
    fTagManagerChangedEvents->Add(aEvent);
}
void TChangeNotifier::AddUserDataChangeNotifier(const TUserDataChangedEvent& aEvent) {
    LogString("Adding userdata change notifier");
    fUserDataChangedEvents->Add(aEvent);
}

void TChangeNotifier::RemoveActiveChangeNotifier(const TActiveChangedEvent& aEvent) {
    LogString("Removing active change notifier");
    fActiveChangedEvents->Remove(aEvent);
}
void TChangeNotifier::RemoveGroupChangeNotifier(const TGroupChangedEvent& aEvent) {
    LogString("Removing group change notifier");
    fGroupChangeEvents->Remove(aEvent);
}
void TChangeNotifier::RemoveLibraryChangeNotifier(const TLibraryChangedEvent& aEvent) {
    LogString("Removing library change notifier");
    fLibraryChangedEvents->Remove(aEvent);
}
void TChangeNotifier::RemoveLibraryManagerChangeNotifier(const TLibraryManagerChangedEvent& aEvent) {
    LogString("Removing library manager change notifier");
    fLibraryManagerChangedEvents->Remove(aEvent);
}
void TChangeNotifier::RemovePluginManagerChangeNotifier(const TPluginManagerChangedEvent& aEvent) {
    LogString("Removing plugin manager change notifier");
    fPluginManagerChangedEvents->Remove(aEvent);
}
void TChangeNotifier::RemoveRegistryIssuesChangedNotifier(const TRegistryIssuesChangedEvent& aEvent) {
    LogString("Removing registry issues change notifier");
    fRegistryIssuesChangedEvents->Remove(aEvent);
}
void TChangeNotifier::RemoveTagManagerChangedNotifier(const TTagManagerChangedEvent& aEvent) {
    LogString("Removing tag manager change notifier");
    fTagManagerChangedEvents->Remove(aEvent);
}
void TChangeNotifier::RemoveUserDataChangeNotifier(const TUserDataChangedEvent& aEvent) {
    LogString("Removing userdata change notifier");
    fUserDataChangedEvents->Remove(aEvent);
}

void TChangeNotifier::BroadcastActiveChange() {
    LogString("Broadcasting active change");
    Fire(*fActiveChangedEvents);
}
void TChangeNotifier::BroadcastGroupChange(uint32_t aSourceGroup, uint32_t aDestGroup) {
    LogStringFmt("Broadcasting group change source %d dest %d", {aSourceGroup, aDestGroup});
    Fire(*fGroupChangeEvents, aSourceGroup, aDestGroup);
}
void TChangeNotifier::BroadcastLibraryChange() {
    LogString("Broadcasting library change");
    Fire(*fLibraryChangedEvents);
}
void TChangeNotifier::BroadcastLibraryManagerChange() {
    LogString("Broadcasting library manager change");
    Fire(*fLibraryManagerChangedEvents);
}
void TChangeNotifier::BroadcastPluginmanagerChange() {
    LogString("Broadcasting plugin manager change");
    Fire(*fPluginManagerChangedEvents);
}
void TChangeNotifier::BroadcastRegistryIssuesChange(uint32_t aLastIssueId, uint32_t aTotalIssues) {
    LogString("Broadcasting registry issue change");
    Fire(*fRegistryIssuesChangedEvents, aLastIssueId, aTotalIssues);
}
void TChangeNotifier::BroadcastTagManagerChanged() {
    LogString("Broadcasting tagmanager change");
    Fire(*fTagManagerChangedEvents);
}
void TChangeNotifier::BroadcastUserDataChange(const TChangeNotificationList& aChanges) {
    LogStringFmt("Broadcasting userdata changes %d items", {int32_t(aChanges.Count())});
    Fire(*fUserDataChangedEvents, aChanges);
}

} // namespace service
