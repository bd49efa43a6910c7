/*
 * Feeds the network provider with packets laid out as a client sends them and checks what comes
 * out of the locator's callbacks. Each packet carries a cycle and a counter, and packets are
 * worked in that order: an early one waits for those before it, and one from a finished cycle is
 * dropped. Tests call Settle() after adding packets, before they read results. A fake client
 * supplies the connection id that a packet's sender has to match.
 */
#include "roadfixture.h"

#include "foundation/serialization.h"
#include "service/indexing/networkprovider.h"

#include <mutex>

using namespace service;
using namespace indexingtest;

namespace {

// Packs four letters with the first in the lowest byte: "FLDR" becomes 0x52444C46. The array size
// of 5 counts the closing zero, so a tag of any other length does not compile. Casting to uint8_t
// first keeps a negative char from spreading into the higher bytes.
constexpr uint32_t Tag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | (uint32_t(uint8_t(t[1])) << 8) | (uint32_t(uint8_t(t[2])) << 16) |
           (uint32_t(uint8_t(t[3])) << 24);
}

// Writes the payload a client sends with its findings.
class TPacketWriter {
public:
    // Cycle and counter open the payload, ahead of any record, so a packet can be put in order
    // even when its records turn out to be unusable.
    TPacketWriter(uint32_t aCycle, uint32_t aCounter) {
        fWriter.Write(aCycle);
        fWriter.Write(aCounter);
    }
    TPacketWriter& Folder(uint8_t aFlags, const std::string& aPath, const std::vector<std::string>& aFiles) {
        fWriter.Write(Tag("FLDR"));
        fWriter.Write(aFlags);
        fWriter.Write(uint32_t(3));
        fWriter.WriteString(aPath);
        fWriter.Write(uint32_t(1000));
        Files(aFiles);
        return *this;
    }
    // Unlike a folder record, a file record has no flags byte after its tag; the two layouts are
    // not interchangeable.
    TPacketWriter& File(const std::string& aPath, const std::vector<std::string>& aFiles) {
        fWriter.Write(Tag("FILE"));
        fWriter.Write(uint32_t(0));
        fWriter.WriteString(aPath);
        fWriter.Write(uint32_t(1000));
        Files(aFiles);
        return *this;
    }
    TPacketWriter& Finish() {
        fWriter.Write(Tag("FINS"));
        return *this;
    }
    // Appends the closing tag and wraps the bytes, so call it once per writer, after the last
    // record. The default sender equals the id that TFakeClient reports; another value makes the
    // packet come from a foreign connection.
    std::unique_ptr<TNetworkLocatorUNCData> Packet(uint64_t aSender = 42) {
        fWriter.Write(Tag("SEOD"));
        const std::string bytes = fWriter.AsRawByteString();
        return std::make_unique<TNetworkLocatorUNCData>(bytes.data(), uint32_t(bytes.size()), aSender);
    }

private:
    void Files(const std::vector<std::string>& aFiles) {
        // The count goes ahead of the entries and is written even for an empty list.
        fWriter.Write(int32_t(aFiles.size()));
        for (const std::string& f : aFiles) {
            fWriter.Write(int32_t(1));
            fWriter.WriteString(f);
            fWriter.Write(uint64_t(10));
            fWriter.Write(uint64_t(20));
            fWriter.Write(uint64_t(30));
            fWriter.Write(uint32_t(1000));
        }
    }
    foundation::TBinarySerializer fWriter;
};

class TFakeClient : public INetworkLocatorProvider {
public:
    // Accepts every request without doing anything: the findings come from the packets that the
    // tests add themselves.
    bool IndexDirectory(const std::string&, bool, bool, uint32_t) override { return true; }
    bool IndexFile(const std::string&) override { return true; }
    bool GetResources(TFontIndexData&) override { return false; }
    bool AbortDirectory(uint32_t) override { return true; }
    void ForgetRequest(uint32_t) override {}
    uint64_t LocatingConnection() override { return 42; }
};

class NetworkProvider : public ::testing::Test {
protected:
    void SetUp() override {
        fRoot.Start();
        fMain = TMainDBMgr::NewConnection("network_test");
        fInstance = foundation::TThreadEx::Create<TCorvaneInstance>();
        fCycles = std::make_unique<TCycleManager>(*fInstance);
        fSync = foundation::TThreadEx::Create<TMREWSynchronizer>(std::string("DBMain"));
        fSync->Start();
        TFontLocator::RegisterProvider(TFileSystemProvider::Class());
        TFontLocator::RegisterProvider(TNetworkLocatorProvider::Class());
        fLocator = std::make_unique<TFontLocator>(*fInstance, fSync.get());
        fLocator->Load(
            *fCycles,
            [this](TFontIndexDataList aList) {
                std::lock_guard<std::mutex> guard(fLock);
                for (auto& d : aList)
                    if (!d->fResInfo.empty())
                        fFiles.push_back(d->fResInfo[0]->fPathInfo.Path + d->fResInfo[0]->fFileUpName);
            },
            [this](std::unique_ptr<TFontIndexData> aData) {
                std::lock_guard<std::mutex> guard(fLock);
                fSingles.push_back(std::move(aData));
            });
        fLocator->Start();
        fProvider = fLocator->GetProvider<TNetworkLocatorProvider>();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // fProvider without checking it.
        ASSERT_NE(fProvider, nullptr);
        fClient = std::make_shared<TFakeClient>();
        SetNetworkLocatorProvider(fClient);
    }
    void TearDown() override {
        // The client is set through a free function and outlives the fixture unless it is taken
        // back here.
        SetNetworkLocatorProvider(nullptr);
        fLocator->Stop();
        fLocator->Unload();
        fLocator.reset();
        fMain->Disconnect();
        fSync.reset();
    }
    // Waits up to 8 seconds (4000 times 2 ms) for the provider, then 20 ms more. It reports no
    // timeout itself; a provider that is still busy shows up in the checks that follow.
    void Settle() {
        for (int i = 0; i < 4000 && fProvider->Busy(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> Files() {
        std::lock_guard<std::mutex> guard(fLock);
        return fFiles;
    }

    service::testing::TDatabaseRoot fRoot;
    std::unique_ptr<TSQLite3Connection> fMain;
    foundation::TThreadExPtr<TCorvaneInstance> fInstance;
    foundation::TThreadExPtr<TMREWSynchronizer> fSync;
    std::unique_ptr<TCycleManager> fCycles;
    std::unique_ptr<TFontLocator> fLocator;
    TNetworkLocatorProvider* fProvider = nullptr;
    std::shared_ptr<TFakeClient> fClient;
    std::mutex fLock;
    std::vector<std::string> fFiles;
    TFontIndexDataList fSingles;
};

TEST_F(NetworkProvider, WorksPacketsInOrderAndDropsLatePackets) {
    ASSERT_TRUE(fLocator->IndexDirectory("//srv/fonts/", false, true, false, true, 3));
    // Counters 2 and 3 arrive before counter 1, so both must wait and no file may come through
    // yet.
    fProvider->AddLocatorUNCData(TPacketWriter(1, 2).Folder(1, "//srv/fonts/sub/", {"b.ttf"}).Packet());
    fProvider->AddLocatorUNCData(TPacketWriter(1, 3).Folder(9, "//srv/fonts/", {}).Packet());
    Settle();
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(fProvider->PendingPackets(), 2u);

    fProvider->AddLocatorUNCData(TPacketWriter(1, 1).Folder(4, "//srv/fonts/", {"a.ttf"}).Packet());
    Settle();
    // Counter 1 releases the two waiting packets. The list is not sorted, so it also proves the
    // order: a.ttf from packet 1 comes before b.ttf from packet 2.
    EXPECT_EQ(Files(), (std::vector<std::string>{"//srv/fonts/A.TTF", "//srv/fonts/sub/B.TTF"}));
    EXPECT_EQ(fProvider->PendingPackets(), 0u);
    EXPECT_EQ(service::testing::Scalar(*fMain,
                                       "SELECT flags_1 & 3 FROM resource_paths WHERE path = '//srv/fonts/'"),
              "3");

    // A finished cycle: the next packet must be cycle 2, counter 1; a late packet of cycle 1 is dropped
    // without holding anything back.
    fProvider->AddLocatorUNCData(TPacketWriter(1, 4).Finish().Packet());
    Settle();
    fProvider->AddLocatorUNCData(TPacketWriter(1, 7).File("//srv/fonts/late.ttf", {"late.ttf"}).Packet());
    fProvider->AddLocatorUNCData(TPacketWriter(2, 1).File("//srv/fonts/c.ttf", {"c.ttf"}).Packet());
    Settle();
    EXPECT_EQ(fProvider->PendingPackets(), 0u);
    EXPECT_EQ(Files().back(), "//srv/fonts/C.TTF");
    // Three files in all, so late.ttf was dropped and not merely delayed; counters 5 and 6 never
    // came, yet nothing is left waiting.
    EXPECT_EQ(Files().size(), 3u);
    EXPECT_EQ(fProvider->CurrentCycleId(), 2u);
}

TEST_F(NetworkProvider, RefusesOtherConnectionsLocalPathsAndMalformedPackets) {
    // Sender 7 is not the locating connection. The refused packet does not use up its number
    // either: the next one is again cycle 1, counter 1.
    fProvider->AddLocatorUNCData(TPacketWriter(1, 1).Folder(5, "//srv/fonts/", {"a.ttf"}).Packet(7));
    Settle();
    EXPECT_EQ(fProvider->PendingPackets(), 0u);
    fProvider->AddLocatorUNCData(TPacketWriter(1, 1).Folder(5, "/etc/", {"passwd"}).Packet());
    fProvider->AddLocatorUNCData(TPacketWriter(1, 2).Folder(5, "//srv/fonts/../x/", {"a.ttf"}).Packet());
    // Here the folder is acceptable and the file name is what leads out of it.
    fProvider->AddLocatorUNCData(TPacketWriter(1, 3).Folder(5, "//srv/fonts/", {"../a.ttf"}).Packet());
    Settle();
    EXPECT_TRUE(Files().empty());
    // A packet cut short is refused whole; the next one is worked.
    TPacketWriter cut(1, 4);
    cut.Folder(5, "//srv/fonts/", {"a.ttf"});
    std::unique_ptr<TNetworkLocatorUNCData> full = cut.Packet();
    // The closing tag takes 4 of the 12 bytes, so the cut also reaches into the last file's
    // fields. The header stays readable, which lets counter 4 be passed over and packet 5 be
    // worked.
    const std::string bytes = full->Bytes().substr(0, full->Bytes().size() - 12);
    fProvider->AddLocatorUNCData(
        std::make_unique<TNetworkLocatorUNCData>(bytes.data(), uint32_t(bytes.size()), 42));
    fProvider->AddLocatorUNCData(TPacketWriter(1, 5).Folder(5, "//srv/fonts/", {"ok.ttf"}).Packet());
    Settle();
    EXPECT_EQ(Files(), (std::vector<std::string>{"//srv/fonts/OK.TTF"}));
    // Two bytes cannot hold the 8-byte header of cycle and counter, so the constructor itself
    // throws.
    EXPECT_THROW(TNetworkLocatorUNCData("ab", 2, 42), foundation::Exception);
}

TEST_F(NetworkProvider, ALostClientDropsWaitingPacketsAndRestartsTheCycleCount) {
    fProvider->AddLocatorUNCData(TPacketWriter(1, 2).Folder(5, "//srv/fonts/", {"a.ttf"}).Packet());
    Settle();
    // The packet with counter 2 is still waiting for counter 1 at this point.
    fProvider->ProviderLost();
    Settle();
    EXPECT_EQ(fProvider->PendingPackets(), 0u);
    fProvider->AddLocatorUNCData(TPacketWriter(1, 1).Folder(5, "//srv/fonts/", {"b.ttf"}).Packet());
    Settle();
    // Had the waiting packet survived, counter 1 would have released it and A.TTF would be listed
    // as well.
    EXPECT_EQ(Files(), (std::vector<std::string>{"//srv/fonts/B.TTF"}));
}

TEST_F(NetworkProvider, AFileNoClientCanLookForIsEnteredAsNotAccessible) {
    SetNetworkLocatorProvider(nullptr);
    // A folder request without a client fails and leaves no entry; the single entry found below
    // comes from the file request.
    EXPECT_FALSE(fLocator->IndexDirectory("//srv/fonts/", false, true, false, false, 1));
    // Returns false as well, yet the file is handed over through the second callback, so false
    // does not mean that nothing was entered.
    EXPECT_FALSE(fLocator->IndexFile("//srv/fonts/x.ttf", false));
    Settle();
    std::lock_guard<std::mutex> guard(fLock);
    ASSERT_EQ(fSingles.size(), 1u);
    EXPECT_TRUE(fSingles[0]->fNotAccessible);
    EXPECT_EQ(fSingles[0]->fLocation, 'N');
    EXPECT_TRUE(fSingles[0]->fResInfo[0]->fNewPath);
    // The folder has a row and an id even though no client ever reported on it.
    EXPECT_GT(fSingles[0]->fResInfo[0]->fPathId, 0);
    EXPECT_FALSE(fProvider->GetResources(*fSingles[0]));
    // The answer depends on the form of the path and not on a connected client, as none is set
    // here.
    EXPECT_TRUE(fProvider->CanLocate("//srv/share/a.ttf"));
    EXPECT_FALSE(fProvider->CanLocate("/usr/share/fonts/a.ttf"));
}

} // namespace
