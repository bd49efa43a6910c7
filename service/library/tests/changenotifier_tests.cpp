#include "service/library/changenotifier.h"

#include "foundation/serialization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace service;

namespace {

class TListener {
public:
    explicit TListener(std::vector<std::string>& aJournal, std::string aName)
        : fJournal(aJournal), fName(std::move(aName)) {}
    void Active() { fJournal.push_back(fName + ":active"); }
    void Group(uint32_t aSource, uint32_t aDest) {
        fJournal.push_back(fName + ":group " + std::to_string(aSource) + " " + std::to_string(aDest));
    }
    void UserData(const TChangeNotificationList& aChanges) {
        fJournal.push_back(fName + ":userdata " + std::to_string(aChanges.Count()));
    }
    void Raising() {
        fJournal.push_back(fName + ":raise");
        throw std::runtime_error("listener failed");
    }

private:
    std::vector<std::string>& fJournal;
    std::string fName;
};

} // namespace

TEST(ChangeNotifier, ListenersRunInOrderAndARemovedOneIsNotCalled) {
    TCorvaneInstance instance;
    TChangeNotifier notifier(instance);
    std::vector<std::string> journal;
    TListener a(journal, "a"), b(journal, "b");
    notifier.AddActiveChangeNotifier(TActiveChangedEvent::Of<&TListener::Active>(&a));
    notifier.AddActiveChangeNotifier(TActiveChangedEvent::Of<&TListener::Active>(&b));
    notifier.AddGroupChangeNotifier(TGroupChangedEvent::Of<&TListener::Group>(&b));
    notifier.AddUserDataChangeNotifier(TUserDataChangedEvent::Of<&TListener::UserData>(&a));
    notifier.BroadcastActiveChange();
    notifier.BroadcastGroupChange(0, 0xFFFFFFFF);
    TChangeNotificationList changes;
    changes.Add(1).SetRating(5);
    notifier.BroadcastUserDataChange(changes);
    notifier.RemoveActiveChangeNotifier(TActiveChangedEvent::Of<&TListener::Active>(&a));
    notifier.BroadcastActiveChange();
    notifier.BroadcastLibraryChange(); // no listener: nothing happens
    EXPECT_EQ(journal, (std::vector<std::string>{"a:active", "b:active", "b:group 0 4294967295",
                                                 "a:userdata 1", "b:active"}));
}

TEST(ChangeNotifier, RaisingListenerEndsTheBroadcastAndReleasesTheList) {
    TCorvaneInstance instance;
    TChangeNotifier notifier(instance);
    std::vector<std::string> journal;
    TListener a(journal, "a"), b(journal, "b");
    notifier.AddLibraryChangeNotifier(TLibraryChangedEvent::Of<&TListener::Raising>(&a));
    notifier.AddLibraryChangeNotifier(TLibraryChangedEvent::Of<&TListener::Active>(&b));
    EXPECT_THROW(notifier.BroadcastLibraryChange(), std::runtime_error);
    EXPECT_EQ(journal, std::vector<std::string>{"a:raise"});
    // The list's lock was released: another thread can change the list.
    std::thread other(
        [&] { notifier.RemoveLibraryChangeNotifier(TLibraryChangedEvent::Of<&TListener::Raising>(&a)); });
    other.join();
    notifier.BroadcastLibraryChange();
    EXPECT_EQ(journal, (std::vector<std::string>{"a:raise", "b:active"}));
}
