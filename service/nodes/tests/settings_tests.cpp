/*
 * Checks the SETT node by sending changes as an SSET over the pipe and reading the store back with
 * a GSET. An SSET gets no reply, so the tests lean on order: a GSET sent after it on the same
 * connection must already see the change. The last test needs no host and calls the node's rights
 * check with credentials it makes up.
 */
#include "service/nodes/settings.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"

#include <gtest/gtest.h>

using namespace service;
using namespace service::testing;

namespace {

// With SaveChanges() doing nothing, values written here stay in the object, from where
// SerializeDirty() turns them into an SSET payload.
class TMemorySettings : public TCustomSettings {
public:
    void SaveChanges() override {}
};

class SettingsNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TServiceSettings>();
        fHost.AddNode<TVQKDXSettingsNode>();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
    }
    // The store as a client reads it.
    bool ReadStore(TMemorySettings& aStore) {
        fClient.Send("SETT", "GSET");
        auto reply = fClient.WaitFor("SETT", "GSET");
        if (!reply) return false;
        aStore.Deserialize(reply->Payload);
        return true;
    }

    TTestServiceHost fHost;
    TTestClient fClient;
};

} // namespace

TEST_F(SettingsNodeTest, StoreReadRightAfterAChangeHoldsTheNewValues) {
    TMemorySettings changes;
    changes.WriteString("fontlist", "columns", "name,style");
    changes.WriteInteger("system", "lcid", 1031); // the test runs as the service's own user
    fClient.Send("SETT", "SSET", changes.SerializeDirty());
    TMemorySettings store;
    ASSERT_TRUE(ReadStore(store));
    EXPECT_EQ(store.ReadString("fontlist", "columns", ""), "name,style");
    EXPECT_EQ(store.ReadInteger("system", "lcid", 0), 1031);
    // Looks in the table as well, since the reply alone would not show that the change was stored.
    EXPECT_EQ(fHost.Scalar("SELECT value FROM settings WHERE name = 'columns'"), "name,style");
    EXPECT_EQ(fClient.Count("SETT", "SSET"), 0u); // SSET is never answered
}

TEST_F(SettingsNodeTest, MalformedOrEmptyChangeFormChangesNothing) {
    TMemorySettings changes;
    changes.WriteString("fontlist", "columns", "size");
    std::string valid = changes.SerializeDirty();
    fClient.Send("SETT", "SSET", valid.substr(0, valid.size() - 4)); // cut inside the last value
    TMemorySettings none;
    fClient.Send("SETT", "SSET", none.SerializeDirty()); // no section at all
    TMemorySettings store;
    ASSERT_TRUE(ReadStore(store));
    // The section must be missing altogether; a form applied up to the cut would have left it
    // behind.
    EXPECT_FALSE(store.SectionExists("fontlist"));
    // The same form uncut is accepted, so it was the cut that got it refused, not its content.
    fClient.Send("SETT", "SSET", valid);
    ASSERT_TRUE(ReadStore(store));
    EXPECT_EQ(store.ReadString("fontlist", "columns", ""), "size");
}

TEST(SettingsNodeRights, OnlyTheServicesUserOrRootChangeTheServicesOwnSections) {
    const uid_t service = 1000;
    auto peer = [](uid_t aUid, bool aValid = true) {
        platform::TPeerCredentials p;
        p.Uid = aUid;
        p.Valid = aValid;
        return p;
    };
    // "SYSTEM" is refused to uid 1001 just as "system" is, so case must not matter. Uid 0 passes
    // as root only with valid credentials, while "samples" is open even to a peer without them.
    struct Case {
        const char* section;
        platform::TPeerCredentials peer;
        bool allowed;
    } cases[] = {
        {"fontlist", peer(1001), true},    {"samples", peer(1001, false), true},
        {"system", peer(1001), false},     {"SYSTEM", peer(1001), false},
        {"system", peer(1000), true},      {"system", peer(0), true},
        {"system", peer(0, false), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TVQKDXSettingsNode::MayWriteSection(c.section, c.peer, service), c.allowed)
            << c.section << " " << c.peer.Uid;
}
