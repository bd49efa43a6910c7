// Two hundred clients of the protocol client (handshake, router, client nodes) against the real
// corvane with a catalogued library, each asking its views one after the other with rising ids and
// opening a new connection every 40 requests: every request must be answered. How fast is the
// benchmark's to say (bench/manyclients); the client here waits a minute, long enough for a
// machine busy with other work, so that only a request the service lost goes unanswered.
#include "service/nodes/testing/serviceprocess.h"
#include "service/nodes/testing/viewload.h"
#include "service/nodes/testing/viewloadcatalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

using namespace std::chrono_literals;
using namespace service::testing;

TEST(ManyClients, EveryViewRequestOfTwoHundredClientsIsAnswered) {
    TServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.Start(CORVANE_PROGRAM, error)) << error;
    TViewLoadCatalogue catalogue(service.Root());
    const int fonts = catalogue.AddFonts(120);
    ASSERT_GE(fonts, 100) << "the font packages hold too few small fonts";
    ASSERT_TRUE(catalogue.WaitUntilCatalogued(fonts, 300s)) << catalogue.State();

    TViewLoadOptions options;
    options.Clients = 200;
    options.Duration = 30s;
    options.AnswerLimit = 60s;
    options.RequestsPerConnection = 40;
    const TViewLoadResult result = RunViewLoad(options);
    std::cout << result.Summary() << "\n";

    EXPECT_GT(result.Sent, uint64_t(options.Clients)) << "the clients hardly asked anything";
    EXPECT_EQ(result.ConnectFailures, 0u);
    EXPECT_EQ(result.Unanswered, 0u) << result.Summary();
    for (int kind = 0; kind < kViewLoadKinds; ++kind)
        EXPECT_EQ(result.UnansweredByKind[kind], 0u) << ViewLoadKindName(kind);
    EXPECT_EQ(result.Misdirected, 0u) << "answers that named a request the client had not sent";
    EXPECT_EQ(result.Late, 0u) << "answers to requests the client had given up on";
}
