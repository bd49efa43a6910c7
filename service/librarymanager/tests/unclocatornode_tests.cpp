// The UNC locator node inside a running service: session clients announce themselves, the first is
// active, the network locator provider's requests reach it, and its going is reported.
#include "service/librarymanager/unclocatornode.h"

#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "foundation/testing/waituntil.h"
#include "service/fontops/fontoperator.h"
#include "service/fontops/fontstatusmonitor.h"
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
#include "service/nodes/changenotifier.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace service;
using namespace service::testing;

namespace {

constexpr uint32_t Tag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | (uint32_t(uint8_t(t[1])) << 8) | (uint32_t(uint8_t(t[2])) << 16) |
           (uint32_t(uint8_t(t[3])) << 24);
}

uint32_t U32(const std::string& aBytes, size_t aOffset) {
    uint32_t v = 0;
    std::memcpy(&v, aBytes.data() + aOffset, 4);
    return v;
}

// A datum whose resources are the given network files.
std::unique_ptr<TFontIndexData> Datum(const std::vector<std::string>& aFiles) {
    auto data = std::make_unique<TFontIndexData>();
    for (const std::string& file : aFiles) {
        auto info = std::make_unique<TResourceInformation>();
        info->fPathInfo.FromPath(file);
        data->fResInfo.push_back(std::move(info));
    }
    return data;
}

// The serialised file blocks of a GETR reply; aStoredSizes lets a block claim another length.
std::string Blocks(const std::vector<std::string>& aFiles, std::vector<uint32_t> aAnnounced = {}) {
    foundation::TBinarySerializer out;
    for (size_t i = 0; i < aFiles.size(); ++i) {
        if (i == 1) out.Write(true);
        out.Write(i < aAnnounced.size() ? aAnnounced[i] : uint32_t(aFiles[i].size()));
        out.WriteBlock(aFiles[i].data(), int64_t(aFiles[i].size()));
    }
    if (aFiles.size() == 1) out.Write(false);
    return out.AsRawByteString();
}

std::string IndexDataPayload(uint32_t aCycle, uint32_t aCounter) {
    foundation::TBinarySerializer out;
    out.Write(aCycle);
    out.Write(aCounter);
    out.Write(Tag("SEOD"));
    return out.AsRawByteString();
}

class UNCLocatorNodeTest : public ::testing::Test {
protected:
    void SetUp() override { TPipeUNCLocatorNode::SetResourceTimeLimit(std::chrono::seconds(60)); }
    void TearDown() override { TPipeUNCLocatorNode::SetResourceTimeLimit(std::chrono::seconds(120)); }

    // Starts the service; with a network library entry when asked, which the worker leaves alone
    // until the network provider becomes available.
    void Start(bool aNetworkEntry) {
        TFontLocator::RegisterProvider(TFileSystemProvider::Class());
        TFontLocator::RegisterProvider(TNetworkLocatorProvider::Class());
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TCycleManager>();
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TResourceVault>();
        fHost.AddModule<TResourceManager>();
        fHost.AddModule<TFontIndexer>();
        fHost.AddModule<TResourceGrabber>();
        fHost.AddModule<TFontPreIndexer>();
        fHost.AddModule<TFontLocator>();
        fHost.AddModule<TFontStatusMonitor>();
        fHost.AddModule<TFontOperator>();
        fHost.AddModule<TUserdataManager>();
        fHost.AddModule<TLibraryManager>();
        fHost.AddNode<TPipeChangeNotifierNode>();
        fHost.AddNode<TPipeUNCLocatorNode>();
        std::string error;
        ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;
        if (aNetworkEntry) {
            fHost.Exec("INSERT INTO library(path, recursive, flags, provider, forcerefresh, interval) "
                       "VALUES('//host/share/fonts/', '-', 5, 'N', 'N', 0)");
            fEntry = fHost.Scalar("SELECT id FROM library");
        }
        ASSERT_TRUE(fHost.Start(&error)) << error;
        ASSERT_TRUE(fWatcher.Connect(fHost.PipeName()));
        fWatcher.Send("CNOT", "REGN");
        if (aNetworkEntry) {
            ASSERT_TRUE(WaitForLost(true)); // the worker starts with the provider lost
        }
    }

    TPipeUNCLocatorNode& Node() { return dynamic_cast<TPipeUNCLocatorNode&>(*fHost.Node(kNodeUNCL)); }
    TNetworkLocatorProvider& Provider() {
        return *fHost.Module<TFontLocator>().GetProvider<TNetworkLocatorProvider>();
    }
    // Connects a session client and announces it; true when the service answered that it is active.
    bool Announce(TTestClient& aClient, bool aExpectActive) {
        if (!aClient.Connect(fHost.PipeName())) return false;
        aClient.Send("UNCL", "SUNC");
        if (aExpectActive) return aClient.WaitFor("UNCL", "SUNC", 10000).has_value();
        // A second announcer hears nothing; its SUNC is in once the node lists it.
        return foundation::testing::WaitUntil([&] { return Node().ActiveSocket() != 0; },
                                              std::chrono::seconds(10));
    }
    bool WaitForLost(bool aLost) {
        return foundation::testing::WaitUntil(
            [&] {
                const std::string flags = fHost.Scalar("SELECT CAST(flags AS integer) & 1024 FROM library");
                return (flags == "1024") == aLost;
            },
            std::chrono::seconds(10));
    }
    // Asks for the datum's bytes on a thread of its own, as the resource grabber would.
    std::future<bool> AskResources(TFontIndexData& aData) {
        return std::async(std::launch::async, [&aData] {
            std::shared_ptr<INetworkLocatorProvider> locator = GetNetworkLocatorProvider();
            return locator && locator->GetResources(aData);
        });
    }
    static bool Finished(std::future<bool>& aFuture) {
        return aFuture.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }

    TTestServiceHost fHost;
    TTestClient fWatcher;
    std::string fEntry;
};

TEST_F(UNCLocatorNodeTest, ActiveClientLeavingReleasesWaitersReportsTheLossAndTheNextTakesOver) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TTestClient first, second;
    ASSERT_TRUE(Announce(first, true));
    first.Send("UNCL", "SUNC"); // a repeated announcement must not outlive the connection
    // The library manager heard that the network is back: the entry is refreshed through the client.
    ASSERT_TRUE(WaitForLost(false));
    auto refresh = first.WaitFor("UNCL", "IDXP", 10000);
    ASSERT_TRUE(refresh);
    EXPECT_EQ(std::to_string(U32(refresh->Payload, 0)), fEntry);

    ASSERT_TRUE(Announce(second, false));
    auto datum = Datum({"//host/share/fonts/a.ttf"});
    std::future<bool> pending = AskResources(*datum);
    ASSERT_TRUE(first.WaitFor("UNCL", "GETR", 10000));
    EXPECT_EQ(second.Count("UNCL", "SUNC"), 0u);

    first.Disconnect();
    ASSERT_TRUE(Finished(pending));
    EXPECT_FALSE(pending.get());
    EXPECT_EQ(datum->fResInfo[0]->Data(), nullptr);
    EXPECT_TRUE(fWatcher.WaitFor("CNOT", "LMCH", 10000));
    ASSERT_TRUE(second.WaitFor("UNCL", "SUNC", 10000));
    // Lost, then available again: only the library manager's ProviderAvail clears the refresh-requested
    // bit that the first refresh set, unless the worker has already sent the next refresh to the new client.
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            return second.Count("UNCL", "IDXP") > 0 ||
                   fHost.Scalar("SELECT CAST(flags AS integer) & 1536 FROM library") == "0";
        },
        std::chrono::seconds(10)));
}

TEST_F(UNCLocatorNodeTest, LastClientLeavingMarksNetworkEntriesLostUntilAnotherAnnounces) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TTestClient first;
    ASSERT_TRUE(Announce(first, true));
    ASSERT_TRUE(WaitForLost(false));
    while (fWatcher.WaitFor("CNOT", "LMCH", 500)) {
    }
    ASSERT_TRUE(Node().IndexFile("//host/share/lost/x.ttf"));

    first.Disconnect();
    ASSERT_TRUE(WaitForLost(true));
    // The file the client never reported is handed back to the provider as not accessible.
    EXPECT_EQ(Node().PendingFileRequests(), 0u);
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            return fHost.Scalar("SELECT count(*) FROM resource_paths WHERE path = '//host/share/lost/'") ==
                   "1";
        },
        std::chrono::seconds(10)));
    EXPECT_TRUE(fWatcher.WaitFor("CNOT", "LMCH", 10000));
    EXPECT_EQ(Node().ActiveSocket(), 0u);
    TFontIndexData nothing;
    EXPECT_FALSE(Node().GetResources(nothing)); // no client: refused at once

    TTestClient next;
    ASSERT_TRUE(Announce(next, true));
    EXPECT_TRUE(WaitForLost(false));
}

TEST_F(UNCLocatorNodeTest, RequestsGoToTheActiveClientWithTheirExactLayouts) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    TTestClient client;
    ASSERT_TRUE(Announce(client, true));
    std::shared_ptr<INetworkLocatorProvider> locator = GetNetworkLocatorProvider();
    ASSERT_TRUE(locator);

    // A character outside the basic plane counts two UTF-16 code units.
    const std::string folder = "//host/share/F\xC3\xA9 \xF0\x9D\x94\x89/";
    ASSERT_TRUE(locator->IndexDirectory(folder, true, false, 7));
    auto idxp = client.WaitFor("UNCL", "IDXP");
    ASSERT_TRUE(idxp);
    const std::string text = foundation::Utf8ToUtf16LEBytes(folder);
    ASSERT_EQ(idxp->Payload.size(), 11 + text.size());
    EXPECT_EQ(U32(idxp->Payload, 0), 7u);
    EXPECT_EQ(idxp->Payload[4], 0);        // all files
    EXPECT_EQ(idxp->Payload[5], 1);        // recursive
    EXPECT_EQ(U32(idxp->Payload, 6), 19u); // code units, not bytes
    EXPECT_EQ(idxp->Payload.substr(10, text.size()), text);

    const std::string pair = "//host/share/a.pfm|//host/share/a.pfb";
    ASSERT_TRUE(locator->IndexFile(pair));
    auto idxf = client.WaitFor("UNCL", "IDXF");
    ASSERT_TRUE(idxf);
    ASSERT_EQ(idxf->Payload.size(), 11 + 2 * pair.size());
    const uint32_t fileId = U32(idxf->Payload, 0);
    EXPECT_EQ(U32(idxf->Payload, 6), uint32_t(pair.size()));
    EXPECT_EQ(idxf->Payload.substr(10, 2 * pair.size()), foundation::Utf8ToUtf16LEBytes(pair));
    EXPECT_EQ(Node().PendingFileRequests(), 1u);
    locator->ForgetRequest(fileId);
    EXPECT_EQ(Node().PendingFileRequests(), 0u);

    ASSERT_TRUE(locator->AbortDirectory(9));
    auto abrt = client.WaitFor("UNCL", "ABRT");
    ASSERT_TRUE(abrt);
    ASSERT_EQ(abrt->Payload.size(), 11u);
    EXPECT_EQ(U32(abrt->Payload, 0), 9u);

    // One counter serves file and resource requests.
    auto datum = Datum({"//host/share/a.pfm", "//host/share/a.pfb"});
    std::future<bool> asked = AskResources(*datum);
    auto getr = client.WaitFor("UNCL", "GETR");
    ASSERT_TRUE(getr);
    const uint32_t resId = U32(getr->Payload, 0);
    EXPECT_EQ(resId, fileId + 1);
    foundation::TBinarySerializer expected;
    expected.Write(int32_t(2));
    expected.WriteString("//host/share/a.pfm");
    expected.WriteString("//host/share/a.pfb");
    const std::string paths = expected.AsRawByteString();
    ASSERT_EQ(getr->Payload.size(), 9 + paths.size());
    EXPECT_EQ(U32(getr->Payload, 4), uint32_t(paths.size()));
    EXPECT_EQ(getr->Payload.substr(8, paths.size()), paths);

    client.Send("UNCL", "GETR", TTestClient::RequestRecord(resId, Blocks({"PFM bytes", "PFB!"})));
    ASSERT_TRUE(Finished(asked));
    EXPECT_TRUE(asked.get());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(datum->fResInfo[0]->Data()), 9), "PFM bytes");
    EXPECT_EQ(datum->fResInfo[1]->DataSize(), 4u);
}

TEST_F(UNCLocatorNodeTest, FindingsAndBytesAreTakenOnlyFromTheActiveClient) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    TTestClient client;
    ASSERT_TRUE(Announce(client, true));
    const uint32_t active = Node().ActiveSocket();

    // Another connection's findings never reach the provider's queue. The second packet of a
    // cycle waits there for the first, so what was queued can be counted.
    auto packet = [](uint32_t aSource, TVQKDXCommandSignature aTag, const std::string& aPayload) {
        auto p = TManagedRef<TVQKDXCommand>::Adopt(
            TVQKDXCommand::CreateCopyBuffer(aPayload.data(), uint32_t(aPayload.size())));
        p->SetCommandSig(aTag);
        p->SetSourceCID(aSource);
        return p;
    };
    Node().RecvCommand(packet(active + 100, kCmdIDXD, IndexDataPayload(1, 2)).get());
    EXPECT_EQ(Provider().PendingPackets(), 0u);
    Node().RecvCommand(packet(active, kCmdIDXD, IndexDataPayload(1, 2).substr(0, 8)).get());
    EXPECT_EQ(Provider().PendingPackets(), 0u); // cut inside the packet counter
    Node().RecvCommand(packet(active, kCmdIDXD, IndexDataPayload(1, 2)).get());
    EXPECT_EQ(Provider().PendingPackets(), 1u);
    // Over the pipe, the first packet of the cycle completes it.
    client.Send("UNCL", "IDXD", IndexDataPayload(1, 1));
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] { return Provider().PendingPackets() == 0 && Provider().CurrentCycleId() == 1; },
        std::chrono::seconds(10)));

    // A reply from another connection leaves the request waiting for the right one.
    auto datum = Datum({"//host/share/b.ttf"});
    std::future<bool> asked = AskResources(*datum);
    auto getr = client.WaitFor("UNCL", "GETR");
    ASSERT_TRUE(getr);
    const uint32_t id = U32(getr->Payload, 0);
    Node().RecvCommand(
        packet(active + 100, kCmdGETR, TTestClient::RequestRecord(id, Blocks({"forged"}))).get());
    EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    client.Send("UNCL", "GETR", TTestClient::RequestRecord(id, Blocks({"genuine"})));
    ASSERT_TRUE(Finished(asked));
    EXPECT_TRUE(asked.get());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(datum->fResInfo[0]->Data()), 7), "genuine");
}

TEST_F(UNCLocatorNodeTest, UnreadableOrMissingRepliesReleaseTheWaiterWithFalse) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    TTestClient client;
    ASSERT_TRUE(Announce(client, true));

    // A block longer than announced is refused; the waiter is not left blocked.
    auto datum = Datum({"//host/share/c.ttf"});
    std::future<bool> asked = AskResources(*datum);
    auto getr = client.WaitFor("UNCL", "GETR");
    ASSERT_TRUE(getr);
    client.Send("UNCL", "GETR", TTestClient::RequestRecord(U32(getr->Payload, 0), Blocks({"too long"}, {3})));
    ASSERT_TRUE(Finished(asked));
    EXPECT_FALSE(asked.get());
    EXPECT_EQ(datum->fResInfo[0]->Data(), nullptr);

    // No reply at all: the time limit ends the wait, and the late reply is dropped as unknown.
    TPipeUNCLocatorNode::SetResourceTimeLimit(std::chrono::milliseconds(200));
    auto late = Datum({"//host/share/d.ttf"});
    std::future<bool> unanswered = AskResources(*late);
    auto request = client.WaitFor("UNCL", "GETR");
    ASSERT_TRUE(request);
    ASSERT_TRUE(Finished(unanswered));
    EXPECT_FALSE(unanswered.get());
    client.Send("UNCL", "GETR", TTestClient::RequestRecord(U32(request->Payload, 0), Blocks({"late"})));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(late->fResInfo[0]->Data(), nullptr);
}

TEST(UNCLocatorReplyReader, RefusesEveryBlockThatDoesNotMatchItsAnnouncedSize) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        size_t Resources;
        bool Valid;
    };
    foundation::TBinarySerializer wrongLetter;
    wrongLetter.Write(uint32_t(4));
    wrongLetter.WriteString("abcd");
    wrongLetter.Write(false);
    foundation::TBinarySerializer hugeSize;
    hugeSize.Write(uint32_t(0xFFFFFFFFu));
    const std::string hugeHeader = hugeSize.AsRawByteString() + "x\xFF\xFF\xFF\xFF" + "abc";
    const std::string one = Blocks({"abc"});
    foundation::TBinarySerializer threeBytes;
    threeBytes.Write(uint32_t(3));
    const std::string cutHeader = threeBytes.AsRawByteString() + "x\x03";
    const std::vector<TCase> cases = {
        {"one file", one, 1, true},
        {"two files", Blocks({"abc", "de"}), 2, true},
        {"empty file", Blocks({""}), 1, true},
        {"second file for a font of one file", Blocks({"abc", "de"}), 1, false},
        {"block longer than announced", Blocks({"abcdef"}, {2}), 1, false},
        {"block shorter than announced", Blocks({"ab"}, {6}), 1, false},
        {"second block longer than announced", Blocks({"abc", "defg"}, {3, 1}), 2, false},
        {"block of another type", wrongLetter.AsRawByteString(), 1, false},
        {"huge size with a few bytes", hugeHeader, 1, false},
        {"cut inside the block", one.substr(0, one.size() - 4), 1, false},
        {"cut inside the block header", cutHeader, 1, false},
        {"no Boolean after the block", one.substr(0, one.size() - 3), 1, false},
        {"nothing", "", 1, false},
        {"a font without files", one, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TUNCLocatorResourceBlocks blocks;
        auto read = [&] {
            ReadUNCLocatorResources(reinterpret_cast<const uint8_t*>(c.Bytes.data()),
                                    uint32_t(c.Bytes.size()), c.Resources, blocks);
        };
        if (c.Valid) {
            EXPECT_NO_THROW(read());
        } else {
            EXPECT_THROW(read(), foundation::EReadException);
        }
    }
    try {
        TUNCLocatorResourceBlocks blocks;
        ReadUNCLocatorResources(reinterpret_cast<const uint8_t*>(cutHeader.data()),
                                uint32_t(cutHeader.size()), 1, blocks);
        ADD_FAILURE() << "a cut block header was read";
    } catch (const foundation::EReadException& e) {
        EXPECT_STREQ(e.what(), "Resource block of 3 bytes is cut short");
    }
    TUNCLocatorResourceBlocks two;
    const std::string both = Blocks({"abc", "de"});
    ReadUNCLocatorResources(reinterpret_cast<const uint8_t*>(both.data()), uint32_t(both.size()), 2, two);
    ASSERT_EQ(two.Count, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(two.Data[1].get()), two.Size[1]), "de");
}

} // namespace

namespace {

TEST_F(UNCLocatorNodeTest, ProviderLostAndBackBetweenTwoPollsStillSendsAFreshRefresh) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TTestClient client;
    ASSERT_TRUE(Announce(client, true));
    ASSERT_TRUE(client.WaitFor("UNCL", "IDXP", 10000));
    // The worker follows that refresh, which the client never completes; once its first looks are
    // done it polls every 3 s. The provider goes and comes back at once, as when the active client
    // hands straight over to the next: no poll falls between the two, so the row never shows the loss.
    TLibraryManager& library = fHost.Module<TLibraryManager>();
    for (int i = 0; i < 2000 && library.Worker().PollCount() == 0; ++i) // the worker now waits to poll
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(library.Worker().PollCount(), 0u);
    library.ProviderLost(u'N');
    library.ProviderAvail(u'N');
    auto refresh = client.WaitFor("UNCL", "IDXP", 10000);
    ASSERT_TRUE(refresh) << fHost.Scalar("SELECT CAST(flags AS integer) || forcerefresh FROM library");
    EXPECT_EQ(std::to_string(U32(refresh->Payload, 0)), fEntry);
}

} // namespace
