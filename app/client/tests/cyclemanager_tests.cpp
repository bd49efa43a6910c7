// The cycle manager's polling and the statistics module, over a fake library interface; the font
// status monitor module's forwarding of font-change broadcasts.
#include "app/client/cyclemanager.h"
#include "app/client/fontstatusmonitor.h"
#include "app/client/log.h"
#include "app/client/statistics.h"
#include "app/client/timermanager.h"
#include "foundation/mainthread.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace app;

namespace {

// Runs the cycle manager, statistics and font status monitor modules against a fake library
// client. The client hands out one FakeFeatures object as either interface; that object counts the
// calls and keeps the callback of the latest request. The fixture moves the clock by hand and
// answers a request from a second thread, while the test thread serves the synchronised call that
// brings the data to the cycle listeners and the statistics. Modules are loaded before they are
// started and stopped before they are unloaded.
class FakeFeatures : public clientlib::IGlyphraneCycleManager, public clientlib::IGlyphraneFontStatusMonitor {
public:
    int32_t QueryInterface(const clientlib::TGUID&, void**) override { return clientlib::kNoInterface; }
    // Only counts and never deletes, as the object belongs to the fixture. A count of 0 after
    // Unload shows that the modules gave back every reference they took.
    int32_t _AddRef() override { return ++Refs; }
    int32_t _Release() override { return --Refs; }
    int32_t RequestCycleInfo(clientlib::TOnCycleManagerInfoReady aCallback, void* aUserData) override {
        Callback = aCallback;
        UserData = aUserData;
        return ++Requests;
    }
    void SupportWMFontChange() override { ++Supports; }
    void WMFontChangeReceived() override { ++Changes; }

    int Refs = 0, Requests = 0, Supports = 0, Changes = 0;
    clientlib::TOnCycleManagerInfoReady Callback = nullptr;
    void* UserData = nullptr;
};

// With a null feature it acts as a library that offers neither interface.
class FakeClient : public clientlib::IVQKDXClient {
public:
    explicit FakeClient(FakeFeatures* aFeature) : fFeature(aFeature) {}
    int32_t QueryInterface(const clientlib::TGUID&, void**) override { return clientlib::kNoInterface; }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    bool GetInterface(clientlib::TGUID aGUID, clientlib::IInterface** aIntf) override {
        if (!fFeature) return false;
        // The reference is taken on the caller's behalf, so the module that asked has to release
        // it.
        fFeature->_AddRef();
        // The object has two interface bases, so the cast chooses the one the caller will use the
        // pointer as. Any GUID other than the cycle manager's gets the font status monitor.
        if (aGUID == clientlib::kCycleManagerGuid)
            *aIntf = static_cast<clientlib::IGlyphraneCycleManager*>(fFeature);
        else
            *aIntf = static_cast<clientlib::IGlyphraneFontStatusMonitor*>(fFeature);
        return true;
    }
    bool SupportsInterface(clientlib::TGUID) override { return fFeature != nullptr; }
    int32_t Connect() override { return 0; }
    int32_t Disconnect(clientlib::TThunkMethod aCallback, uintptr_t aUserData) override {
        // Signals completion before returning, so nobody has to wait for a disconnect.
        aCallback(aUserData);
        return 0;
    }
    void ForceCrash() override {}

private:
    FakeFeatures* fFeature;
};

class CycleData : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::TMainThread::SetId(platform::CurrentThreadId());
        // The timer manager reads fNow through this fixture, so TearDown has to finalize it before
        // the fixture goes away.
        TTimerManager::SetInstance(foundation::TThreadEx::Create<TTimerManagerInstance>([this] { return fNow; }, 0));
        SetLogSink([](const std::string&, const std::string&) {});
    }
    void TearDown() override {
        SetLogSink(nullptr);
        TTimerManager::Finalize();
    }
    // Moving the clock fires nothing by itself; the timers are checked once, at the new time.
    void Advance(uint64_t aMs) {
        fNow += aMs;
        TTimerManager::Instance().CheckTimers();
    }
    // Completes the request on a library thread while the main thread serves the synchronised call.
    void Complete(const std::u16string& aText) {
        ASSERT_NE(fFeature.Callback, nullptr) << "no request outstanding";
        auto callback = fFeature.Callback;
        // Cleared before the call, so that a request made while the callback runs is kept and not
        // wiped afterwards.
        fFeature.Callback = nullptr;
        std::atomic<bool> done{false};
        std::thread library([&] {
            // The length is in bytes, two for each UTF-16 unit: "idle" would count as 8. The id is
            // the number RequestCycleInfo returned for the latest request.
            callback(fFeature.UserData, uint32_t(fFeature.Requests),
                     reinterpret_cast<const uint8_t*>(aText.data()), uint32_t(aText.size() * 2));
            done = true;
        });
        // Joining straight away would leave the callback's synchronised call with no thread to
        // serve it.
        while (!done) {
            foundation::TMainThread::CheckSynchronize();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        library.join();
    }

    uint64_t fNow = 1000;
    FakeFeatures fFeature;
    FakeClient fClient{&fFeature};
};

TEST_F(CycleData, PollsAtStartThenASecondAfterEachDispatchAndFeedsTheStatistics) {
    bool settingsLoaded = false;
    TLettrixCycleManager cycles;
    // The condition is read through a reference, so setting settingsLoaded later in the test takes
    // effect without a reload.
    TLettrixStatistics statistics(cycles, [&] { return settingsLoaded; });
    std::vector<std::string> seen;
    cycles.AddEventListener([&](TLettrixCycleManager&, const foundation::TMemIniFile& aIni) {
        seen.push_back(aIni.ReadString("cycle", "state", "?"));
    });
    int notified = 0;
    statistics.AddEventListener([&](TLettrixStatistics&) { ++notified; });
    cycles.Load(&fClient);
    statistics.Load(&fClient);
    EXPECT_EQ(fFeature.Requests, 0) << "before Start";
    cycles.Start();
    EXPECT_EQ(fFeature.Requests, 1) << "the first copy is asked for at once";
    Advance(5000);
    EXPECT_EQ(fFeature.Requests, 1) << "never a second request while one is outstanding";

    // Before the settings arrived the data reaches the cycle listeners but not the statistics.
    Complete(u"[cycle]\r\nstate=idle\r\n[statistics]\r\nfontcount=12\r\nactivecount=3\r\n");
    EXPECT_EQ(seen, std::vector<std::string>{"idle"});
    EXPECT_EQ(statistics.FontCount(), 0);
    EXPECT_EQ(notified, 0);

    // The data was dispatched at 6000, so the next request is due at 7000: none at 6999, one at
    // 7001.
    Advance(999);
    EXPECT_EQ(fFeature.Requests, 1) << "the next period starts after the dispatch";
    Advance(2);
    ASSERT_EQ(fFeature.Requests, 2);
    settingsLoaded = true;
    // Bare line feeds here, CR LF in the first text: both have to parse.
    Complete(u"[statistics]\nfontcount=12\nactivecount=3\n");
    EXPECT_EQ(statistics.FontCount(), 12);
    EXPECT_EQ(statistics.ActiveCount(), 3);
    EXPECT_EQ(notified, 1);

    // Data without the section sets both counts to 0 and still notifies.
    Advance(1001);
    ASSERT_EQ(fFeature.Requests, 3);
    Complete(u"[cycle]\nstate=indexing\n");
    EXPECT_EQ(statistics.FontCount(), 0);
    EXPECT_EQ(statistics.ActiveCount(), 0);
    EXPECT_EQ(notified, 2);

    // The statistics module was built on the cycle manager, so it is unloaded first.
    statistics.Unload();
    cycles.Stop();
    cycles.Unload();
    EXPECT_EQ(fFeature.Refs, 0);
}

TEST_F(CycleData, ARequestNeverCompletedStopsThePollingUntilTheNextStart) {
    TLettrixCycleManager cycles;
    cycles.Load(&fClient);
    cycles.Start();
    EXPECT_EQ(fFeature.Requests, 1);
    Advance(10000);
    EXPECT_EQ(fFeature.Requests, 1);
    // Started but not polling: a new period begins only with a dispatch, and the request is still
    // unanswered.
    EXPECT_FALSE(cycles.Polling());
    cycles.Stop();
    // A fresh start asks again, although the first request was never answered.
    cycles.Start();
    EXPECT_EQ(fFeature.Requests, 2);
    cycles.Stop();
    cycles.Unload();
}

TEST_F(CycleData, AMissingInterfaceIsTheDependencyError) {
    FakeClient without(nullptr);
    TLettrixCycleManager cycles;
    // Caught by hand because the message is checked as well as the type. The blanks that pad the
    // interface name to 16 characters are part of the expected text.
    try {
        cycles.Load(&without);
        FAIL() << "no dependency error";
    } catch (const ELettrixClientModuleException& e) {
        EXPECT_EQ(e.Message(), "GUID dependency error. \"TLettrixCycleManager\" requires \"CYCLEMANAGER    \"");
    }
    TLettrixFontStatusMonitor monitor;
    EXPECT_THROW(monitor.Load(&without), ELettrixFontStatusMonitorException);
}

TEST_F(CycleData, OneFontChangeBetweenStartAndStopIsOneReportToTheLibrary) {
    TLettrixFontStatusMonitor monitor;
    monitor.Load(&fClient);
    // Dispatch returns how many listeners it reached: 0 outside Start and Stop, 1 between them.
    EXPECT_EQ(clientlib::TFontChangeNotifier::Dispatch(), 0) << "before Start";
    monitor.Start();
    EXPECT_EQ(fFeature.Supports, 1);
    EXPECT_EQ(clientlib::TFontChangeNotifier::Dispatch(), 1);
    EXPECT_EQ(fFeature.Changes, 1);
    monitor.Stop();
    EXPECT_EQ(clientlib::TFontChangeNotifier::Dispatch(), 0) << "after Stop";
    monitor.Unload();
    // Still 1, so the dispatch after Stop did not get through to the library.
    EXPECT_EQ(fFeature.Changes, 1);
    EXPECT_EQ(fFeature.Refs, 0);
}

} // namespace
