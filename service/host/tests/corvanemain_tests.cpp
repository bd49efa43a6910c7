/*
 * Runs real service instances with fake connectors and modules and checks the order in which they
 * are called. The fakes write their hooks and the states they hear into a shared journal, gFailAt
 * names the hooks that must throw, and the echoed log lines show what the instance itself
 * reported. Class registrations are process-wide and must precede StartService(). Start-up goes on
 * after StartService() returns, so the tests wait for a status before they judge. Many checks come
 * after the instance's scope has closed, because its destructor also logs.
 */
#include "hostfixture.h"

#include "foundation/testing/waituntil.h"
#include "service/host/afterstart.h"
#include "service/host/atom.h"

using namespace hosttest;
using Strings = std::vector<std::string>;

namespace {

// The states an object heard, from the journal. State 10 comes from the thread that started the
// service and may arrive at any point of the start-up, so it is left out.
Strings States(char aName) {
    // State entries read "C:12" and hook entries "C.Load", so the separator after the name keeps
    // the two kinds apart.
    Strings out = gJournal.Of(std::string(1, aName) + ":");
    out.erase(std::remove(out.begin(), out.end(), std::string(1, aName) + ":10"), out.end());
    return out;
}
Strings Hooks(char aName) {
    return gJournal.Of(std::string(1, aName) + ".");
}
// Builds the journal entries for a list of states: 'C' with {2, 3} gives "C:2" and "C:3".
Strings Expand(char aName, std::initializer_list<int> aStates) {
    Strings out;
    for (int s : aStates)
        out.push_back(std::string(1, aName) + ":" + std::to_string(s));
    return out;
}

} // namespace

TEST_F(HostTest, NormalLifeTakesEveryObjectThroughItsPhasesInOrder) {
    TAbstractCorvaneConnector::Register<TFakeConnector<'C'>>();
    TAbstractCorvaneModule::Register<TFakeModule<'A'>>();
    TAbstractCorvaneModule::Register<TFakeModule<'B'>>();
    {
        TCorvaneInstance instance;
        instance.StartService();
        ASSERT_TRUE(WaitForStatus(instance, cvsStarted));
        EXPECT_TRUE(instance.IsRunning());
        instance.StopService();
        EXPECT_EQ(instance.Status(), cvsStoppedService);
        EXPECT_FALSE(instance.IsRunning());
    }
    // The connector is started before the modules load and stopped after they are unloaded, so its
    // own Start and Stop enclose the module notifications.
    EXPECT_EQ(Hooks('C'),
              (Strings{"C.Create", "C.Load", "C.Start", "C.ModulesLoading", "C.ModulesLoaded",
                       "C.ModulesStarting", "C.ModulesStarted", "C.ModulesStopping", "C.ModulesStopped",
                       "C.ModulesUnloading", "C.ModulesUnloaded", "C.Stop", "C.Unload", "C.Free"}));
    EXPECT_EQ(Hooks('A'), (Strings{"A.Create", "A.Load", "A.Start", "A.ModulesStarted", "A.Stop",
                                   "A.ModulesStopped", "A.Unload", "A.Free"}));
    // Stop, unload and free run backwards; the two notifications forwards.
    EXPECT_LT(gJournal.IndexOf("B.Stop"), gJournal.IndexOf("A.Stop"));
    EXPECT_LT(gJournal.IndexOf("A.ModulesStopped"), gJournal.IndexOf("B.ModulesStopped"));
    EXPECT_LT(gJournal.IndexOf("B.Unload"), gJournal.IndexOf("A.Unload"));
    EXPECT_LT(gJournal.IndexOf("B.Free"), gJournal.IndexOf("A.Free"));
    EXPECT_LT(gJournal.IndexOf("A.Start"), gJournal.IndexOf("B.Start"));
    EXPECT_LT(gJournal.IndexOf("B.Start"), gJournal.IndexOf("A.ModulesStarted"));

    // The numbers do not rise throughout: cvsStoppingService (15) is reported before cvsStopping
    // (13). The connector's list ends at 22 because cvsStopped (14) and cvsStoppedService (16)
    // come once the objects are gone. A module hears less at both ends: it is created during state
    // 3, so it starts at 4, and it is destroyed before 22.
    EXPECT_EQ(States('C'), Expand('C', {2, 3, 4, 5, 6, 7, 8, 12, 15, 13, 17, 18, 19, 20, 21, 22}));
    EXPECT_EQ(States('A'), Expand('A', {4, 5, 6, 7, 8, 12, 15, 13, 17, 18, 19, 20, 21}));
    // Connectors hear each state before the modules.
    EXPECT_LT(gJournal.IndexOf("C:12"), gJournal.IndexOf("A:12"));
    // Read after the instance's scope has closed, since the last expected line comes from its
    // destructor.
    Strings echo = EchoLines();
    EXPECT_NE(std::find(echo.begin(), echo.end(), "out:----- RUNNING -----"), echo.end());
    EXPECT_EQ(echo.front(), "out:-- Creating TCorvaneInstance");
    EXPECT_EQ(echo.back(), "out:-- Destroyed TCorvaneInstance");
}

TEST_F(HostTest, ModuleFailingToLoadMakesTheServiceFatalAndStillShutsEveryCreatedModuleDown) {
    TAbstractCorvaneConnector::Register<TFakeConnector<'C'>>();
    TAbstractCorvaneModule::Register<TFakeModule<'A'>>();
    TAbstractCorvaneModule::Register<TFakeModule<'B'>>();
    TAbstractCorvaneModule::Register<TFakeModule<'D'>>();
    // Names a hook as the journal writes it. A is loaded by then, B fails and D has only been
    // created, so one run covers three degrees of progress.
    gFailAt = {"B.Load"};
    {
        TCorvaneInstance instance;
        instance.StartService();
        ASSERT_TRUE(WaitForStatus(instance, cvsFatalError));
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the start-up would say ready here
        EXPECT_EQ(instance.Status(), cvsFatalError);
        EXPECT_EQ(instance.LastError(), "failed B.Load");
        EXPECT_EQ(instance.LastErrorCode(), ecUnknown);
        instance.StopService();
    }
    // D was neither loaded nor started and still gets Stop and Unload, so a module's shut-down
    // hooks must cope with start-up hooks that did not run.
    EXPECT_EQ(Hooks('D'), (Strings{"D.Create", "D.Stop", "D.ModulesStopped", "D.Unload", "D.Free"}));
    EXPECT_EQ(Hooks('A'),
              (Strings{"A.Create", "A.Load", "A.Stop", "A.ModulesStopped", "A.Unload", "A.Free"}));
    Strings c = States('C');
    EXPECT_EQ(std::find(c.begin(), c.end(), "C:12"), c.end());
    // The failure cuts in after cvsLoadingSVCObjects (5): 25 follows at once, and then the whole
    // stop sequence runs as it does after a normal life.
    EXPECT_EQ(c, Expand('C', {2, 3, 4, 5, 25, 15, 13, 17, 18, 19, 20, 21, 22}));
    Strings echo = EchoLines();
    EXPECT_NE(std::find(echo.begin(), echo.end(), "err:failed B.Load"), echo.end());
}

TEST_F(HostTest, FailedStartupChecksSkipTheModulesButStillNotifyTheConnectors) {
    TAbstractCorvaneConnector::Register<TFakeConnector<'C'>>();
    TAbstractCorvaneModule::Register<TFakeModule<'A'>>();
    // Returning false makes the start fail with the text put into aError, before the main
    // database's synchroniser exists and before any module is created.
    TCorvaneInstance::SetStartupChecks([](std::string& aError) {
        aError = "SQLite 3 library problem (0x64722498)";
        return false;
    });
    {
        TCorvaneInstance instance;
        instance.StartService();
        ASSERT_TRUE(WaitForStatus(instance, cvsFatalError));
        EXPECT_EQ(instance.LastError(), "SQLite 3 library problem (0x64722498)");
        EXPECT_EQ(instance.MainDBSync(), nullptr);
        instance.StopService();
    }
    EXPECT_TRUE(Hooks('A').empty());
    // The connector hears no ModulesLoading or ModulesStarting, but it does hear the stopping and
    // unloading calls. A connector must therefore accept those without their counterparts.
    EXPECT_EQ(Hooks('C'),
              (Strings{"C.Create", "C.Load", "C.Start", "C.ModulesStopping", "C.ModulesStopped",
                       "C.ModulesUnloading", "C.ModulesUnloaded", "C.Stop", "C.Unload", "C.Free"}));
    Strings echo = EchoLines();
    auto at = std::find(echo.begin(), echo.end(), "out:-- Stopping service");
    // Guards the iterator arithmetic below, which would be undefined from end().
    ASSERT_NE(at, echo.end());
    // Takes the eleven lines from the start of the stop. The phases of the service objects are
    // reported even though no module was created.
    EXPECT_EQ(Strings(at, at + 11),
              (Strings{"out:-- Stopping service", "out:-- Stopping", "out:-- Stopping service objects",
                       "out:-- Stopped service objects", "out:-- Unloading service objects",
                       "out:-- Unloaded service objects", "out:-- Destroying service objects",
                       "out:-- Destroyed service objects", "out:-- Stopped", "out:-- Stopped service",
                       "out:-- Destroying TCorvaneInstance"}));
}

TEST_F(HostTest, ShutDownFailuresAreLoggedAndTheRemainingObjectsStillGoDown) {
    TAbstractCorvaneConnector::Register<TFakeConnector<'C'>>();
    TAbstractCorvaneModule::Register<TFakeModule<'A'>>();
    TAbstractCorvaneModule::Register<TFakeModule<'B'>>();
    // Every failure lies on the way down, spread over modules and the connector, so the start
    // succeeds and each throw has later steps that must still happen.
    gFailAt = {"B.Stop", "A.ModulesStopped", "B.Unload", "C.ModulesStopping", "C.Stop"};
    {
        TCorvaneInstance instance;
        instance.StartService();
        ASSERT_TRUE(WaitForStatus(instance, cvsStarted));
        instance.StopService();
        EXPECT_EQ(instance.Status(), cvsStoppedService);
    }
    EXPECT_EQ(Hooks('A'), (Strings{"A.Create", "A.Load", "A.Start", "A.ModulesStarted", "A.Stop",
                                   "A.ModulesStopped", "A.Unload", "A.Free"}));
    // A hook that throws is in the journal too, so B.Stop and B.Unload appear here, and B is still
    // notified and freed.
    EXPECT_EQ(Hooks('B'), (Strings{"B.Create", "B.Load", "B.Start", "B.ModulesStarted", "B.Stop",
                                   "B.ModulesStopped", "B.Unload", "B.Free"}));
    Strings c = Hooks('C');
    // The connector's own Stop throws, yet its Unload and Free follow.
    EXPECT_EQ(Strings(c.end() - 3, c.end()), (Strings{"C.Stop", "C.Unload", "C.Free"}));
}

TEST_F(HostTest, NoModulesStillNotifiesConnectorsAndNoConnectorsStillRunsModules) {
    TAbstractCorvaneConnector::Register<TFakeConnector<'C'>>();
    {
        TCorvaneInstance instance;
        instance.StartService();
        ASSERT_TRUE(WaitForStatus(instance, cvsStarted));
        instance.StopService();
    }
    // 14 is the full list of connector hooks from the normal life test: without modules, no
    // notification is left out.
    EXPECT_EQ(Hooks('C').size(), 14u);
    // Registrations outlive an instance, so the connector class has to be removed before the
    // second half can run without connectors.
    ConnectorClassList().Clear();
    gJournal.Clear();
    TAbstractCorvaneModule::Register<TFakeModule<'A'>>();
    {
        TCorvaneInstance instance;
        instance.StartService();
        ASSERT_TRUE(WaitForStatus(instance, cvsStarted));
        instance.StopService();
    }
    // The same 8 module hooks as in a normal life with a connector.
    EXPECT_EQ(Hooks('A').size(), 8u);
}

namespace {
// Looks modules up while it loads, as modules do to find each other.
struct TLookups {
    std::string exact, base, second;
};
// Kept outside the module because the test reads the results after the instance has destroyed it.
TLookups gLookups;

class TLookupModule : public TCorvaneModule {
public:
    using TCorvaneModule::TCorvaneModule;
    static const char* StaticClassName() { return "TLookupModule"; }
    const char* ClassName() const override { return StaticClassName(); }
    void Load() override {
        // Can already find the other modules because all of them are created before the first one
        // loads.
        gLookups.exact = fService.GetModule<TFakeModule<'A'>>().ClassName();
        try {
            // Each module derives from this base, so a lookup that accepted derived classes would
            // return one. It must throw instead; otherwise base stays empty and the test fails.
            fService.GetModule<TCorvaneModule>();
        } catch (const ECorvaneException& e) {
            gLookups.base = e.Message();
        }
        // Compares addresses, since two modules of this class exist and their names cannot tell
        // them apart.
        gLookups.second =
            static_cast<void*>(&fService.GetModule<TFakeModule<'A'>>()) == fService.Modules().Items(0)
                ? "first"
                : "other";
    }
};
} // namespace

TEST_F(HostTest, GetModuleFindsTheFirstModuleOfExactlyThatClass) {
    TAbstractCorvaneModule::Register<TFakeModule<'A'>>();
    TAbstractCorvaneModule::Register<TFakeModule<'A'>>(); // registered twice: created twice
    TAbstractCorvaneModule::Register<TLookupModule>();
    gLookups = {};
    {
        TCorvaneInstance instance;
        instance.StartService();
        ASSERT_TRUE(WaitForStatus(instance, cvsStarted));
        instance.StopService();
    }
    EXPECT_EQ(gJournal.Of("A.Create").size(), 2u);
    EXPECT_EQ(gLookups.exact, "TFakeModuleA");
    EXPECT_EQ(gLookups.base, "Module \"TCorvaneModule\" does not exist!");
    EXPECT_EQ(gLookups.second, "first");
}

TEST_F(HostTest, SecondInstanceCannotStartWhileTheFirstRuns) {
    TAbstractCorvaneConnector::Register<TFakeConnector<'C'>>();
    TCorvaneInstance first;
    first.StartService();
    ASSERT_TRUE(WaitForStatus(first, cvsStarted));
    {
        TCorvaneInstance second;
        try {
            // Constructing a second instance is allowed; it is the start that must throw.
            second.StartService();
            ADD_FAILURE() << "second start succeeded";
        } catch (const ECorvaneException& e) {
            EXPECT_EQ(e.Message(), "Start: Another service is already running");
        }
        EXPECT_FALSE(second.IsRunning());
    }
    // Checked once the second instance is destroyed, so neither its refused start nor its
    // destructor may disturb the first.
    EXPECT_EQ(first.Status(), cvsStarted);
    EXPECT_TRUE(first.IsRunning());
    first.StopService();
}

TEST_F(HostTest, FirstSessionRunIsTrueOnlyOnTheFirstStartOfABoot) {
    bool runs[3];
    for (bool& run : runs) {
        // A new instance for each round, so the answer has to come from something that outlasts
        // the object. Constructing it is enough; the service is not started.
        TCorvaneInstance instance;
        run = instance.FirstSessionRun();
    }
    EXPECT_TRUE(runs[0]);
    EXPECT_FALSE(runs[1]);
    EXPECT_FALSE(runs[2]);
    // A different boot id stands for a restart of the machine, which makes the next instance the
    // first of its session again.
    platform::OverrideBootId("after-a-restart-" + fRoot);
    TCorvaneInstance instance;
    EXPECT_TRUE(instance.FirstSessionRun());
}

TEST_F(HostTest, FirstFatalErrorStaysAndStopStatesStillPass) {
    TAbstractCorvaneConnector::Register<TFakeConnector<'C'>>();
    TCorvaneInstance instance;
    instance.StartService();
    ASSERT_TRUE(WaitForStatus(instance, cvsStarted));
    instance.SetFatalError("Disk full here", ecDiskFull);
    // Comes without a code of its own. The first text and ecDiskFull must both survive it, since
    // the first error is the one that clients are told.
    instance.SetFatalError("second");
    EXPECT_EQ(instance.Status(), cvsFatalError);
    EXPECT_EQ(instance.LastError(), "Disk full here");
    EXPECT_EQ(instance.LastErrorCode(), ecDiskFull);
    instance.StopService();
    EXPECT_EQ(instance.Status(), cvsStoppedService);
    Strings c = States('C');
    // Hearing 19 to 22 after the fatal error shows that the stop went through to the end.
    EXPECT_EQ(Strings(c.end() - 4, c.end()), Expand('C', {19, 20, 21, 22}));
}

TEST_F(HostTest, StoppingAServiceThatWasToldToStopOnlyArmsTheWatchdog) {
    TCorvaneInstance instance;
    instance.StartService();
    ASSERT_TRUE(WaitForStatus(instance, cvsStarted));
    instance.StopService();
    EXPECT_NE(foundation::TWatchDog::Instance(), nullptr);
    // Counts the log lines after a complete stop. A second pass through the stop would report its
    // states again and raise the number.
    const size_t lines = EchoLines().size();
    instance.StopService();
    EXPECT_EQ(EchoLines().size(), lines);
}

TEST_F(HostTest, ModuleLockIsCheckedForTheCallingThread) {
    TCorvaneInstance instance;
    // Built directly instead of being registered, as the lock check needs no running service.
    TFakeModule<'A'> module(instance);
    try {
        module.CheckLocked();
        ADD_FAILURE() << "unlocked module passed";
    } catch (const ECorvaneModuleException& e) {
        EXPECT_EQ(e.Message(),
                  "Module \"TFakeModuleA\" was not thread locked, call .Acquire before using a module!");
    }
    module.Acquire();
    EXPECT_TRUE(module.CheckLocked());
    // Starts as true, so only the exception in the other thread can turn it false. The module
    // stays acquired by this thread meanwhile: a check that asked merely whether anyone holds the
    // lock would pass there. The join puts the write before the read below.
    bool otherThread = true;
    std::thread([&] {
        try {
            module.CheckLocked();
        } catch (const ECorvaneModuleException&) {
            otherThread = false;
        }
    }).join();
    EXPECT_FALSE(otherThread);
    module.Release();
}

TEST_F(HostTest, GlobalAtomRefusesMisuseAndAPersistentOneOutlivesItsClose) {
    struct Case {
        const char* what;
        std::function<void(TGlobalAtom&)> act;
        const char* message;
    } cases[] = {
        {"open twice",
         [](TGlobalAtom& a) {
             a.Open();
             a.Open();
         },
         "Opening an atom that is already open \"{X}\""},
        {"close unopened", [](TGlobalAtom& a) { a.Close(); }, "Closing an atom that is not open \"{X}\""},
        {"free while open",
         [](TGlobalAtom& a) {
             a.Open();
             a.CheckClosed();
         },
         "Destroying an atom that is still open \"{X}\""},
    };
    // Each case gets its own atom, so the state that one misuse leaves behind cannot affect the
    // next.
    for (const Case& c : cases) {
        TGlobalAtom atom("{X}");
        try {
            c.act(atom);
            ADD_FAILURE() << c.what;
        } catch (const EGlobalAtomException& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
        // The first and third cases throw with the atom still open, and an open atom must not be
        // destroyed.
        if (atom.IsOpen()) atom.Close();
    }
    TGlobalAtom plain("{Plain}");
    plain.Open();
    plain.Close();
    EXPECT_FALSE(plain.Exists());
    // With true as second argument, closing leaves the atom in existence, unlike the plain one
    // above.
    TGlobalAtom persistent("{Kept}", true);
    persistent.Open();
    persistent.Close();
    EXPECT_TRUE(persistent.Exists());
    TGlobalAtom again("{Kept}", true);
    again.Open();
    again.Close();
    // Two atoms of the same name were opened and closed, and each left one reference behind, hence
    // 2. Afterwards the name is gone.
    EXPECT_EQ(again.ForceDeleteAtom(), 2u);
    EXPECT_FALSE(again.Exists());
}

TEST_F(HostTest, RunFolderIsMadePrivateBeforeTheServiceStarts) {
    std::filesystem::create_directories(fRoot + "/run");
    // Opened to everyone first, so that the check below can pass only if the start narrowed the
    // permissions.
    std::filesystem::permissions(fRoot + "/run", std::filesystem::perms::all);
    TCorvaneInstance instance;
    instance.StartService();
    // Read straight after StartService(), without waiting for a status, so the change must be done
    // by the time that call returns. The mask drops special bits such as the sticky bit.
    EXPECT_EQ(std::filesystem::status(fRoot + "/run").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    instance.StopService();
}

namespace {
// At "started service objects" it lets another thread report a fatal error while the instance
// goes on to report ready.
class TRacingConnector : public TCorvaneConnector {
public:
    using TCorvaneConnector::TCorvaneConnector;
    static const char* StaticClassName() { return "TRacingConnector"; }
    const char* ClassName() const override { return StaticClassName(); }
    // Destroying a std::thread that is still joinable ends the process, and the racing thread uses
    // the service, so it is joined first.
    ~TRacingConnector() override {
        if (fRacer.joinable()) fRacer.join();
    }
    void StatusChanged(TCorvaneStatus aStatus) override {
        gJournal.Add("R:" + std::to_string(int(aStatus)));
        // This state comes once in a start. A repeat would assign to a thread that is still
        // joinable, which also ends the process.
        if (aStatus == cvsStartedSVCObjects)
            fRacer = std::thread([this] { fService.SetFatalError("raced", ecUnknown); });
    }

private:
    std::thread fRacer;
};
} // namespace

TEST_F(HostTest, ReadyNeverFollowsAFatalErrorReportedFromAnotherThread) {
    TAbstractCorvaneConnector::Register<TRacingConnector>();
    // Which thread gets ahead differs from run to run, so the race is repeated to meet both
    // orders.
    for (int run = 0; run < 20; ++run) {
        gJournal.Clear();
        {
            TCorvaneInstance instance;
            instance.StartService();
            ASSERT_TRUE(WaitForStatus(instance, cvsFatalError));
            // Gives a late ready report time to show itself before the status is read again.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(instance.Status(), cvsFatalError);
            instance.StopService();
        }
        Strings seen = gJournal.Of("R:");
        auto fatal = std::find(seen.begin(), seen.end(), "R:25");
        ASSERT_NE(fatal, seen.end());
        // Searches from the fatal entry onwards: "R:12" before "R:25" is allowed, after it is not.
        EXPECT_EQ(std::find(fatal, seen.end(), "R:12"), seen.end()) << run;
    }
}

namespace {

// Starts work that must wait for the start; a later module's start holds the start up a moment.
class TDeferringModule : public TFakeModule<'D'> {
public:
    using TFakeModule<'D'>::TFakeModule;
    void Start() override {
        TFakeModule<'D'>::Start();
        // Created during the start, while the service is not yet ready. The work writes down the
        // status it finds when it runs, which the test uses to prove that it waited.
        fTask = std::make_unique<TAfterStartTask>(fService, "deferred", [this](const std::atomic<bool>&) {
            gJournal.Add("D.Deferred:" + std::to_string(int(fService.Status())));
        });
    }
    void Stop() override {
        // The task goes first because its work belongs to this module. If Start() did not get as
        // far as creating it, the pointer is null and reset() does nothing.
        fTask.reset();
        TFakeModule<'D'>::Stop();
    }
    std::unique_ptr<TAfterStartTask> fTask;
};

class TSlowStartModule : public TFakeModule<'S'> {
public:
    using TFakeModule<'S'>::TFakeModule;
    void Start() override {
        // Sleeps before the base call, while D's task already exists. Work that did not wait would
        // run in this gap and record 7, cvsStartingSVCObjects, instead of 12.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        TFakeModule<'S'>::Start();
    }
};

} // namespace

TEST_F(HostTest, WorkDeferredPastTheStartRunsOnceTheServiceIsStartedAndNeverAfterAFailedStart) {
    TAbstractCorvaneModule::Register<TDeferringModule>();
    TAbstractCorvaneModule::Register<TSlowStartModule>();
    {
        TCorvaneInstance instance;
        instance.StartService();
        ASSERT_TRUE(WaitForStatus(instance, cvsStarted));
        // Reaching cvsStarted does not mean that the deferred work has run, so it needs a wait of
        // its own.
        ASSERT_TRUE(foundation::testing::WaitUntil([] { return !gJournal.Of("D.Deferred").empty(); },
                                                   std::chrono::seconds(10)));
        instance.StopService();
    }
    // Comparing the whole list checks two things: the work ran exactly once, and it saw state 12.
    EXPECT_EQ(gJournal.Of("D.Deferred"), Strings{"D.Deferred:12"});
    EXPECT_LT(gJournal.IndexOf("S.Start"), gJournal.IndexOf("D.Deferred:12"));

    gJournal.Clear();
    // S starts after D, so the start fails with D's task already waiting, and cvsStarted is not
    // reached.
    gFailAt = {"S.Start"};
    {
        TCorvaneInstance instance;
        instance.StartService();
        ASSERT_TRUE(WaitForStatus(instance, cvsFatalError));
        instance.StopService();
    }
    EXPECT_EQ(Hooks('D').front(), "D.Create");
    // IndexOf() gives -1 for a missing entry. D was stopped like any other module, but its
    // deferred work left no trace.
    EXPECT_NE(gJournal.IndexOf("D.Stop"), -1);
    EXPECT_TRUE(gJournal.Of("D.Deferred").empty());
}

TEST_F(HostTest, DeferredWorkWithoutAStartUnderWayRunsAtOnceAndAStopEndsItsWait) {
    // This instance is not started at all, so there is no start for the tasks to wait for.
    TCorvaneInstance idle;
    std::atomic<int> runs{0};
    {
        TAfterStartTask task(idle, "at once", [&](const std::atomic<bool>&) { ++runs; });
        ASSERT_TRUE(
            foundation::testing::WaitUntil([&] { return task.Finished(); }, std::chrono::seconds(10)));
    }
    EXPECT_EQ(runs.load(), 1);

    // Stopped while the work runs: it sees its flag and ends, and counts as not finished.
    std::atomic<bool> entered{false};
    TAfterStartTask looping(idle, "stopped", [&](const std::atomic<bool>& aStop) {
        entered = true;
        while (!aStop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Without this wait, Stop() could come before the work had begun, and the loop that watches
    // the flag would not be tested.
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return entered.load(); }, std::chrono::seconds(10)));
    looping.Stop();
    EXPECT_FALSE(looping.Finished());
}
