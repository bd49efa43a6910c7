// A local program floods the service's pipe with connections that never speak.
#include "slowfixture.h"

#include "foundation/testing/waituntil.h"
#include "platform/pipe.h"
#include "service/protocol/protocolconstants.h"

#include <memory>
#include <sys/resource.h>

using namespace slowtest;

TEST_F(SlowProgramTest, AConnectionFloodNeitherEndsTheListenerNorKeepsAClientOut) {
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < 2200) GTEST_SKIP() << "this process may not hold 2,000 connections";
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);

    TProgram corvane(fRoot, {}, 1024);
    ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----", 60s)) << corvane.Err();

    std::vector<std::unique_ptr<platform::TPipeConnection>> flood;
    for (int i = 0; i < 2000; ++i) {
        auto connection = std::make_unique<platform::TPipeConnection>();
        int error = EAGAIN;
        // A full backlog answers EAGAIN until the listener has taken (or refused) the earlier ones.
        for (int attempt = 0; attempt < 200 && error == EAGAIN; ++attempt) {
            error = platform::PipeConnect(kServicePipeName, *connection);
            if (error == EAGAIN) std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(error, 0) << "connection " << i << ": " << platform::PipeErrorText(error);
        flood.push_back(std::move(connection));
    }

    // During the flood a client that speaks is served, possibly after refusals.
    std::optional<TStatusSeen> served;
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            served = StatusOfANewClient();
            return served.has_value();
        },
        90s));
    EXPECT_EQ(served->Status, scReady);
    EXPECT_TRUE(corvane.Running());
    EXPECT_TRUE(std::filesystem::exists(platform::PipePath(kServicePipeName)));

    flood.clear();
    served = StatusOfANewClient(10000);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->Status, scReady);

    corvane.Signal(SIGTERM);
    EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
}
