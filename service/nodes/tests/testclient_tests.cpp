// The node tests' protocol client: what it records is what the service sent, in the order sent.
#include "service/host/pipeserver.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace service;
using namespace service::testing;

namespace {

// Answers one "BRST" with as many numbered "BRSP" packets as it asks for, back to back.
class TBurstNode : public TPipeServerNode {
public:
    TBurstNode(TPipeServerConnector& aManager, TCorvaneInstance& aService)
        : TPipeServerNode(aManager, aService, GetNodeInfo()) {}
    static TPipeServerNodeInfo GetNodeInfo() { return {"Burst", MakeTag("BRST"), true}; }
    void RecvCommand(TVQKDXCommand* aCommand) override {
        uint32_t count = 0;
        if (aCommand->DataSize() >= 4) std::memcpy(&count, aCommand->Data(), 4);
        for (uint32_t i = 1; i <= count; ++i) {
            TManagedRef<TVQKDXCommand> reply =
                TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::CreateCopyBuffer(&i, 4));
            Reply(MakeTag("BRSP"), aCommand, reply.get());
        }
    }
};

TEST(TestClient, PacketsSentBackToBackAreTakenInTheOrderTheyWereSent) {
    TTestServiceHost host;
    host.AddNode<TBurstNode>();
    std::string error;
    ASSERT_TRUE(host.Start(&error)) << error;
    TTestClient client;
    ASSERT_TRUE(client.Connect(host.PipeName()));
    // Enough packets that the client reads several before it records one.
    const uint32_t count = 2000;
    client.Send("BRST", "BRST", std::string(reinterpret_cast<const char*>(&count), 4));
    std::vector<uint32_t> misplaced;
    for (uint32_t i = 1; i <= count; ++i) {
        auto packet = client.WaitFor("BRST", "BRSP", 20000);
        ASSERT_TRUE(packet) << "packet " << i << " never came";
        uint32_t number;
        std::memcpy(&number, packet->Payload.data(), 4);
        if (number != i) misplaced.push_back(i);
    }
    EXPECT_TRUE(misplaced.empty()) << misplaced.size() << " packets taken out of order, the first at "
                                   << misplaced.front();
}

} // namespace
