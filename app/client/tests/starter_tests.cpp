// The start-up state machine driven tick by tick with a fake client and a clock of the test's own.
#include "app/client/log.h"
#include "app/client/starter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace app;

namespace {

// Drives the start-up state machine one timer firing at a time, with a fake client whose answers
// are plain fields and a clock held in the fixture. Make builds and starts a starter on the fake;
// Tick moves the clock by the starter's current interval and fires Timer. Status texts gather in
// fReports and terminations in fTerminated. A test sets the client's fields, ticks through a known
// number of steps and checks what was reported. The fields may change between ticks, as the fake
// reads them anew at each call.
class FakeClient : public IStarterClient {
public:
    bool Loads = true, Installed = true, Running = true, Connects = true, Loaded = false;
    TClientStatus State = csDisconnected;
    TClientDisconnectReason Reason = cdrUnknown;
    int Disconnects = 0, SettingsNotices = 0;
    // The status the client takes when Connect succeeds.
    TClientStatus OnConnect = csReadyToRock;

    bool LoadLibrary() override { return Loads; }
    bool IsServiceInstalled() override { return Installed; }
    bool IsServiceRunning() override { return Running; }
    // A refused connection leaves State as it was. With OnConnect set to csDisconnected the call
    // succeeds and the client is still found disconnected, with Reason telling why.
    bool Connect() override {
        if (Connects) State = OnConnect;
        return Connects;
    }
    std::string LastError() const override { return "Service not running"; }
    TClientStatus Status() const override { return State; }
    TClientDisconnectReason DisconnectReason() const override { return Reason; }
    // Clearing Reason matters to the restart test: the second attempt must not find cdrStarting
    // left over from the first.
    void Disconnect() override {
        ++Disconnects;
        State = csDisconnected;
        Reason = cdrUnknown;
    }
    bool SettingsLoaded() override { return Loaded; }
    void NotifyModuleSettingsChanged() override { ++SettingsNotices; }
};

class Starter : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogSink([](const std::string&, const std::string&) {});
    }
    void TearDown() override { SetLogSink(nullptr); }
    // Destroys the starter of an earlier call, so a reference returned then must not be used
    // afterwards. The clock is set before construction because the time limit depends on it, and
    // the callbacks before Start because Start already reports "Initializing...".
    TLettrixStarter& Make(uint32_t aNow) {
        fNow = aNow;
        fStarter = std::make_unique<TLettrixStarter>(fClient, [this] { return fNow; });
        fStarter->OnStatus = [this](const std::string& aMsg, TStarterStatus aStatus) {
            fReports.push_back({aMsg, aStatus});
        };
        fStarter->OnTerminate = [this] { ++fTerminated; };
        fStarter->Start();
        return *fStarter;
    }
    // Fires the timer aCount times, moving the clock by the interval each time.
    void Tick(int aCount = 1) {
        // Ends early when the timer is disabled or its interval is 0, since such a timer would not
        // fire. The clock moves first, so Timer finds the interval elapsed.
        for (int i = 0; i < aCount && fStarter->Enabled() && fStarter->Interval() > 0; ++i) {
            fNow += fStarter->Interval();
            fStarter->Timer();
        }
    }
    // Searches the whole history, so a later message does not hide an earlier one. A test with
    // several starters has to clear fReports between them, or an old message could satisfy its
    // check.
    bool Reported(const std::string& aMsg, TStarterStatus aStatus) const {
        for (const auto& r : fReports)
            if (r.first == aMsg && r.second == aStatus) return true;
        return false;
    }

    FakeClient fClient;
    uint32_t fNow = 0;
    std::unique_ptr<TLettrixStarter> fStarter;
    std::vector<std::pair<std::string, TStarterStatus>> fReports;
    int fTerminated = 0;
};

TEST_F(Starter, ReachesTheMainWindowOnceReadyAndTheSettingsAreLoaded) {
    TLettrixStarter& s = Make(1000000);
    EXPECT_TRUE(Reported("Initializing...", ssInfo));
    Tick(6); // steps 0 to 5
    EXPECT_EQ(s.Step(), 6u);
    EXPECT_TRUE(Reported("Loading settings...", ssInfo));
    // Step 6 repeats while Loaded is false. Once it is true, two ticks run steps 6 and 7, and one
    // more closes the splash screen.
    Tick(3);
    EXPECT_EQ(s.Step(), 6u) << "waits for the settings";
    fClient.Loaded = true;
    Tick(2);
    EXPECT_EQ(fClient.SettingsNotices, 1);
    EXPECT_TRUE(Reported("Starting Lettrix...", ssOk));
    EXPECT_EQ(s.Interval(), 500u);
    Tick();
    EXPECT_EQ(fReports.back().second, ssInvalidStep) << "the splash screen closes with success";
}

// The waits for the splash screen to show and for the main window to be built end with that work;
// a failure's wait and the polls do not.
TEST_F(Starter, TheFirstAndLastWaitsEndOnceTheirWorkIsDone) {
    TLettrixStarter& s = Make(1000000);
    s.Proceed();
    EXPECT_EQ(s.Step(), 1u) << "step 0 ran without its 500 ms";
    EXPECT_EQ(s.Interval(), 10u);
    s.Proceed();
    EXPECT_EQ(s.Step(), 1u) << "a poll keeps its interval";
    // Set before the ticks so that step 6 passes at its first poll; otherwise seven ticks would
    // not reach step 8.
    fClient.Loaded = true;
    Tick(7); // steps 1 to 7
    ASSERT_TRUE(Reported("Starting Lettrix...", ssOk));
    ASSERT_EQ(s.Step(), 8u);
    s.Proceed();
    EXPECT_EQ(fReports.back().second, ssInvalidStep) << "the splash screen closes at once";
    const size_t reports = fReports.size();
    s.Proceed();
    EXPECT_EQ(fReports.size(), reports) << "the success's own wait runs its course";

    fReports.clear();
    fClient.Running = false;
    TLettrixStarter& failed = Make(1000000);
    failed.Proceed();
    Tick(3);
    ASSERT_TRUE(Reported("The font service is not running!", ssFail));
    failed.Proceed();
    EXPECT_EQ(fTerminated, 0) << "the failure stays on screen for its eight seconds";
}

TEST_F(Starter, FailuresAreShownAndEndTheProgramEightSecondsLater) {
    struct Case {
        const char* Name;
        void (*Break)(FakeClient&);
        std::string Text;
    } cases[] = {
        {"no library", [](FakeClient& c) { c.Loads = false; },
         "Unable to load the font service library! Please re-install Lettrix."},
        {"not installed", [](FakeClient& c) { c.Installed = false; },
         "The font service is not installed! Please re-install Lettrix."},
        {"not running", [](FakeClient& c) { c.Running = false; },
         "Please run Quorlane.exe or contact customer support."},
        {"connect fails", [](FakeClient& c) { c.Connects = false; },
         "Failed to connect to the font service: \"Service not running\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fClient = FakeClient();
        fReports.clear();
        fTerminated = 0;
        c.Break(fClient);
        TLettrixStarter& s = Make(1000000);
        // The bound of 8 ticks ends the loop if no failure comes. The Tick after it moves the
        // clock by the full 8000 ms, which takes fTerminated from 0 to 1.
        for (int i = 0; i < 8 && s.Step() < 900; ++i)
            Tick();
        EXPECT_TRUE(Reported(c.Text, ssFail));
        EXPECT_EQ(s.Step(), 999u);
        EXPECT_EQ(s.Interval(), 8000u);
        EXPECT_EQ(fTerminated, 0);
        Tick();
        EXPECT_EQ(fTerminated, 1);
    }
}

TEST_F(Starter, AServiceStillStartingRestartsFromStepZeroAfterASecond) {
    fClient.OnConnect = csDisconnected;
    fClient.Reason = cdrStarting;
    TLettrixStarter& s = Make(1000000);
    Tick(6);
    EXPECT_TRUE(Reported("The font service is still starting...", ssPause));
    EXPECT_EQ(s.Step(), 0u);
    EXPECT_EQ(s.Interval(), 1000u);
    EXPECT_EQ(fClient.Disconnects, 1);
    fClient.OnConnect = csReadyToRock;
    fClient.Loaded = true;
    // Eight ticks run steps 0 to 7, the first of them after the 1000 ms pause, and the ninth runs
    // the step that follows the start message.
    Tick(9);
    EXPECT_TRUE(Reported("Starting Lettrix...", ssOk));
}

TEST_F(Starter, TheTimeLimitIsChosenOnceAndCountsAcrossTheTickWrap) {
    // Created 200 s after boot: 150 s, even once the up time passes 250 s.
    fClient.OnConnect = csConnected;
    TLettrixStarter& early = Make(200000);
    EXPECT_EQ(early.Limit(), 150000u);
    Tick(6);
    // 100 s after creation: within the 150 s chosen at the start, but far beyond the 30 s given to
    // the second starter below. Tick adds its interval to this value before firing.
    fNow = 200000 + 100000;
    Tick();
    EXPECT_FALSE(Reported("Failed to start Lettrix.", ssFail));
    fNow = 200000 + 150001;
    Tick();
    EXPECT_TRUE(Reported("Failed to start Lettrix.", ssFail));
    EXPECT_EQ(early.Step(), 998u) << "no advance after the time-out";

    fReports.clear();
    // The clock starts 4096 ms before the 32-bit wrap and is later set to 4096 ms after it.
    // Unsigned subtraction gives 0x1000 - 0xFFFFF000 = 0x2000, so 8192 ms have passed, under the
    // 30000 ms limit.
    TLettrixStarter& wrapped = Make(0xFFFFF000u);
    EXPECT_EQ(wrapped.Limit(), 30000u);
    Tick(6);
    fNow = 0x00001000u; // 8 s later, after the wrap
    Tick();
    EXPECT_FALSE(Reported("Failed to start Lettrix.", ssFail));
}

TEST_F(Starter, EscapeAbortsAndAFatalErrorFreezes) {
    fClient.OnConnect = csConnected;
    TLettrixStarter& s = Make(1000000);
    Tick(6);
    s.Abort();
    Tick();
    EXPECT_TRUE(Reported("Aborted by user.", ssFail));
    EXPECT_EQ(s.Step(), 999u);

    fReports.clear();
    fClient = FakeClient();
    fClient.OnConnect = csFatalError;
    TLettrixStarter& f = Make(1000000);
    Tick(6);
    EXPECT_TRUE(Reported("Failed to connect to the font service.", ssOops));
    EXPECT_EQ(f.Step(), 2011u);
    EXPECT_EQ(f.Interval(), 0u) << "the timer stops firing";

    // The connection already closed after the service's error: the same end, at once.
    fReports.clear();
    fClient = FakeClient();
    fClient.OnConnect = csDisconnected;
    fClient.Reason = cdrFatalError;
    TLettrixStarter& closed = Make(1000000);
    Tick(6);
    // The second starter reported this same text, so the check means something only because
    // fReports was cleared before the third was made.
    EXPECT_TRUE(Reported("Failed to connect to the font service.", ssOops));
    EXPECT_EQ(closed.Step(), 2011u);
}

} // namespace
