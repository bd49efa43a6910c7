#include "foundation/initializer.h"

#include "foundation/exceptions.h"
#include "reporttestutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace foundation;

namespace {
std::vector<std::string> gCalls;

template <int N> void Unit(TInitializerEvent aEvent) {
    gCalls.push_back((aEvent == ieInitialize ? "init " : "fin ") + std::to_string(N));
}
void Raising(TInitializerEvent) {
    gCalls.push_back("raise");
    throw Exception("unit failed");
}

std::string MessageOf(void (*aCall)(TInitializerList&), TInitializerList& aList) {
    try {
        aCall(aList);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}
} // namespace

TEST(UnitInitializer, RunsByPriorityAndFinalisesInReverse) {
    gCalls.clear();
    TInitializerList list;
    list.Register(Unit<8>, 8);
    list.Register(Unit<0>, 0);
    list.Register(Unit<2>, 2);
    list.Initialize(); // directly from the registering state
    EXPECT_EQ(list.State(), isInitialized);
    list.Finalize();
    EXPECT_EQ(list.State(), isFinalized);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"init 0", "init 2", "init 8", "fin 8", "fin 2", "fin 0"}));
}

TEST(UnitInitializer, RaisingProcedureDoesNotStopTheOthers) {
    gCalls.clear();
    TInitializerList list;
    list.Register(Unit<1>, 1);
    list.Register(Raising, 5);
    list.Register(Unit<9>, 9);
    list.RegisterDone();
    list.Initialize();
    EXPECT_EQ(list.State(), isInitialized);
    list.Finalize();
    EXPECT_EQ(list.State(), isFinalized);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"init 1", "raise", "init 9", "fin 9", "raise", "fin 1"}));
}

TEST(UnitInitializer, MisuseRaisesAndKeepsTheState) {
    const std::string tooLate =
        "TUnitInitializer.RegisterFinalizer : You are too late, register process already completed!\"";
    auto reg = [](TInitializerList& l) { l.Register(Unit<3>, 3); };
    auto done = [](TInitializerList& l) { l.RegisterDone(); };
    auto init = [](TInitializerList& l) { l.Initialize(); };
    auto fin = [](TInitializerList& l) { l.Finalize(); };

    TInitializerList list;
    EXPECT_EQ(MessageOf(fin, list), "TUnitInitializer.Finalize : State != initialized!");
    EXPECT_EQ(list.State(), isRegistering);
    list.RegisterDone();
    EXPECT_EQ(MessageOf(reg, list), tooLate);
    EXPECT_EQ(MessageOf(done, list), "TUnitInitializer.RegisterDone : Invalid State Change!\"");
    EXPECT_EQ(list.State(), isRegistrationClosed);
    list.Initialize();
    EXPECT_EQ(MessageOf(reg, list), tooLate);
    EXPECT_EQ(MessageOf(init, list), "TUnitInitializer.Initialize : Already initialized!\"");
    EXPECT_EQ(list.State(), isInitialized);
    list.Finalize();
    EXPECT_EQ(MessageOf(fin, list), "TUnitInitializer.Finalize : State != initialized!");
    EXPECT_EQ(list.Count(), 0u);
}

// The process's units are stopped for good, so the start and stop run in a child: the tests that
// run after this one in the same process still have their logging and thread manager.
TEST(UnitInitializer, ProcessUnitsStartAndStopThroughTheProcessList) {
    EXPECT_EQ(reporttest::ChildExitCode("CORVANE_UNITS_CHILD", "UnitsChild.Body"), 0);
}

// Its child; skipped in an ordinary run. The thread manager, performance manager, garbage
// collector, watchdog and logging register themselves at static start-up; a whole start and stop
// must run cleanly.
TEST(UnitsChild, Body) {
    if (!std::getenv("CORVANE_UNITS_CHILD")) GTEST_SKIP() << "runs only as the child of another test";
    bool ok = TUnitInitializer::State() == isRegistering;
    TUnitInitializer::RegisterDone();
    TUnitInitializer::Initialize();
    ok = ok && TUnitInitializer::State() == isInitialized;
    TUnitInitializer::Finalize();
    ok = ok && TUnitInitializer::State() == isFinalized;
    std::_Exit(ok ? 0 : 2);
}
