// A running service with the indexing road, the font operator and the library manager on a
// temporary machine root, for the library manager's tests.
#pragma once

#include "foundation/testing/waituntil.h"
#include "service/db/serialization.h"
#include "service/fontops/fontoperator.h"
#include "service/host/settings.h"
#include "service/indexing/filesystemprovider.h"
#include "service/indexing/fontindexer.h"
#include "service/indexing/fontlocator.h"
#include "service/indexing/fontpreindexer.h"
#include "service/indexing/resourcegrabber.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/library/userdata.h"
#include "service/librarymanager/librarymanager.h"
#include "service/librarymanager/librarymanagernode.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace librarytest {

// A 32-bit value as the 4 bytes of a request.
inline std::string U32(uint32_t aValue) {
    // The bytes are copied in the machine's own order, so on a little-endian machine U32(1) gives
    // 01 00 00 00. The explicit length keeps zero bytes that a C string would end at.
    return std::string(reinterpret_cast<const char*>(&aValue), 4);
}

inline void CopyFont(const std::string& aSource, const std::string& aTarget) {
    // Creating folders that already exist is no error, and an existing target is overwritten, so a
    // test can replace a font in place by copying another one over it.
    std::filesystem::create_directories(std::filesystem::path(aTarget).parent_path());
    std::filesystem::copy_file(aSource, aTarget, std::filesystem::copy_options::overwrite_existing);
}

inline std::string FontData(const std::string& aName) {
    return std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/" + aName;
}

// Each test gets its own host and counters, since the test framework constructs a new fixture
// object per test.
class LibraryServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service::TFontLocator::RegisterProvider(service::TFileSystemProvider::Class());
        fHost.AddModule<service::TServiceSettings>();
        fHost.AddModule<service::TResourceVault>();
        fHost.AddModule<service::TResourceManager>();
        fHost.AddModule<service::TCycleManager>();
        fHost.AddModule<service::TChangeNotifier>();
        fHost.AddModule<service::TFontIndexer>();
        fHost.AddModule<service::TResourceGrabber>();
        fHost.AddModule<service::TFontPreIndexer>();
        fHost.AddModule<service::TFontLocator>();
        fHost.AddModule<service::TFontOperator>();
        fHost.AddModule<service::TUserdataManager>();
        fHost.AddModule<service::TLibraryManager>();
        fHost.AddNode<service::TVQKDXLibraryManagerNode>();
        // Stopping here leaves the host assembled but not started and no handlers registered.
        // TearDown then finds it not running and does nothing.
        if (!Prepare()) return;
        std::string error;
        // A failed assertion returns from SetUp at once, so the handlers below are added only to a
        // running service.
        ASSERT_TRUE(fHost.Start(&error)) << error;
        Notifier().AddLibraryManagerChangeNotifier(
            service::TLibraryManagerChangedEvent::Of<&LibraryServiceTest::LibraryManagerChanged>(this));
        Notifier().AddGroupChangeNotifier(
            service::TGroupChangedEvent::Of<&LibraryServiceTest::GroupChanged>(this));
    }

    void TearDown() override {
        if (!fHost.Running()) return;
        // The events hold this fixture's address, so they are taken off before it is destroyed,
        // and while the service is still running. They are built from the same method and object
        // as in SetUp.
        Notifier().RemoveLibraryManagerChangeNotifier(
            service::TLibraryManagerChangedEvent::Of<&LibraryServiceTest::LibraryManagerChanged>(this));
        Notifier().RemoveGroupChangeNotifier(
            service::TGroupChangedEvent::Of<&LibraryServiceTest::GroupChanged>(this));
        fHost.Stop();
    }

    // Runs before the service starts, on the created databases; false stops the set-up.
    virtual bool Prepare() { return true; }

    service::TChangeNotifier& Notifier() { return fHost.Module<service::TChangeNotifier>(); }
    service::TLibraryManager& Library() { return fHost.Module<service::TLibraryManager>(); }
    // Stops the worker thread, so that the caller side can be checked without passes in between.
    void StopWorker() {
        // Terminate only asks the thread to end. The wait ensures that a pass already under way
        // has finished before the test looks at the rows.
        Library().Worker().Terminate();
        Library().Worker().WaitFor(foundation::INFINITE);
    }

    std::string Scalar(const std::string& aSQL) { return fHost.Scalar(aSQL); }
    // std::stoi throws when the text does not begin with a number, so the query has to yield one,
    // as a COUNT does.
    int Int(const std::string& aSQL) { return std::stoi(Scalar(aSQL)); }

    // The entry has completed a refresh and nothing is pending.
    bool EntryIdle(int aId) {
        // 6656 is 0x1A00: refresh requested (0x0200), indexing (0x0800) and cycle complete
        // (0x1000). Flags 0x0003 pass, while 0x0803 leaves 2048 and fails. A lost provider
        // (0x0400) is not tested for, and a missing row counts 0, which gives false.
        return Int("SELECT COUNT(1) FROM library WHERE id = " + std::to_string(aId) +
                   " AND forcerefresh = 'N' AND refreshed > 0 AND (CAST(flags AS integer) & 6656) = 0") == 1;
    }

    // The one-row grid of ADD and MOD.
    std::string EntryGrid(int aId, const std::string& aPath, int aFlags, int aInterval) {
        // Selecting bound parameters makes a row with the wanted column names without touching a
        // table. The binds follow the order of the question marks.
        std::unique_ptr<service::TDBQuery> query(
            fHost.DB().NewPreparedQuery("SELECT ? AS id, ? AS path, ? AS flags, ? AS interval"));
        query->BindInteger(aId);
        query->BindText(aPath);
        query->BindInteger(aFlags);
        query->BindInteger(aInterval);
        std::unique_ptr<service::TDBResultSet> result = fHost.DB().NewResultSet();
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // and the function goes on to serialize.
        EXPECT_TRUE(query->Execute(result.get()));
        return service::TStringDBResultSet::Serialize(*result);
    }

    void LibraryManagerChanged() { ++fLibraryManagerChanges; }
    void GroupChanged(uint32_t, uint32_t) { ++fGroupChanges; }

    service::testing::TTestServiceHost fHost;
    // The counters are atomic so that a test can read them while another thread raises them.
    std::atomic<int> fLibraryManagerChanges{0};
    std::atomic<int> fGroupChanges{0};
};

} // namespace librarytest
