#include "service/fontops/operatornode.h"
#include "service/fontops/tests/jobfixture.h"
#include "service/fontops/tests/operpackets.h"
#include "service/payloads/remotefontop.h"

#include "foundation/serialization.h"
#include "platform/system.h"

#include <cstring>
#include <map>
#include <set>
#include <unistd.h>

namespace {

using namespace fontopstest;
using namespace operpackets;
using TCommandRef = TManagedRef<TVQKDXCommand>;

struct TSent {
    TVQKDXCommandSignature Tag;
    uint32_t Socket; // 0 for a reply
    std::string Payload;
};

// The pipe as the node sees it; session clients answer their steps from their own threads.
class TFakeTransport : public IFontOperatorNodeTransport {
public:
    ~TFakeTransport() override { Join(); }
    void Reply(TVQKDXCommandSignature aTag, const TVQKDXCommand* aRequest, TVQKDXCommand* aReply) override {
        Record({aTag, aRequest->SourceCID() == 0 ? 0u : 0u, Bytes(aReply)});
    }
    void SendTo(uint32_t aSocketId, TVQKDXCommandSignature aTag, TVQKDXCommand* aPacket) override {
        Record({aTag, aSocketId, Bytes(aPacket)});
        if (aTag == kCmdQLOD || aTag == kCmdQUNL) {
            if (std::find(fSilent.begin(), fSilent.end(), aSocketId) != fSilent.end()) return;
            std::string payload = Bytes(aPacket);
            fThreads.emplace_back([this, aSocketId, aTag, payload] { Answer(aSocketId, aTag, payload); });
        }
    }
    TVQKDXClientType ClientType(const TVQKDXCommand* aCommand) override {
        auto it = fTypes.find(aCommand->SourceCID());
        return it == fTypes.end() ? sctUnknown : it->second;
    }
    bool PeerCredentials(uint32_t aSocketId, platform::TPeerCredentials& aPeer) override {
        aPeer.Uid = getuid();
        aPeer.Valid = fTypes.count(aSocketId) && !fUnchecked.count(aSocketId);
        return fTypes.count(aSocketId) > 0;
    }
    void Answer(uint32_t aSocket, TVQKDXCommandSignature aTag, const std::string& aPayload) {
        TRemoteFontOpList list;
        uint32_t length;
        std::memcpy(&length, aPayload.data() + 4, 4);
        EXPECT_TRUE(list.DeSerialize(aPayload.data() + 8, length));
        for (auto& item : list)
            item->fStatus = ifsProcessing;
        std::string answer = list.Serialize();
        std::string bytes = aPayload.substr(0, 4);
        uint32_t size = uint32_t(answer.size());
        bytes.append(reinterpret_cast<const char*>(&size), 4);
        bytes += answer + '\0';
        TCommandRef packet =
            TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(bytes.data(), uint32_t(bytes.size())));
        packet->SetSourceCID(aSocket);
        packet->SetCommandSig(aTag);
        fLogic->RecvCommand(packet.get());
    }
    void Join() {
        for (auto& t : fThreads)
            t.join();
        fThreads.clear();
    }
    std::vector<TSent> Sent() {
        std::lock_guard<std::mutex> g(fLock);
        return fSent;
    }
    std::vector<std::string> Tags() {
        std::vector<std::string> out;
        for (const auto& s : Sent())
            out.push_back(TagToString(s.Tag) + (s.Socket ? "@" + std::to_string(s.Socket) : ""));
        return out;
    }
    bool WaitFor(TVQKDXCommandSignature aTag, TSent& aOut) {
        const auto end = std::chrono::steady_clock::now() + kJobWait;
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& s : Sent())
                if (s.Tag == aTag) {
                    aOut = s;
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::map<uint32_t, TVQKDXClientType> fTypes;
    std::set<uint32_t> fUnchecked;
    std::vector<uint32_t> fSilent;
    TFontOperatorNodeLogic* fLogic = nullptr;

private:
    static std::string Bytes(const TVQKDXCommand* aPacket) {
        return std::string(reinterpret_cast<const char*>(aPacket->Data()), aPacket->DataSize());
    }
    void Record(TSent aSent) {
        std::lock_guard<std::mutex> g(fLock);
        fSent.push_back(std::move(aSent));
    }
    std::mutex fLock;
    std::vector<TSent> fSent;
    std::vector<std::thread> fThreads;
};

TCommandRef Packet(TVQKDXCommandSignature aTag, uint32_t aSocket, const std::string& aPayload) {
    TCommandRef p =
        TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(aPayload.data(), uint32_t(aPayload.size())));
    p->SetCommandSig(aTag);
    p->SetSourceCID(aSocket);
    return p;
}

std::pair<int32_t, int32_t> Perd(const TSent& aSent) {
    int32_t v[2] = {0, 0};
    EXPECT_EQ(aSent.Payload.size(), 8u);
    std::memcpy(v, aSent.Payload.data(), std::min<size_t>(8, aSent.Payload.size()));
    return {v[0], v[1]};
}

class OperatorNodeTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        TFontOperatorPool* pool = fPool.get();
        fLogic = std::make_unique<TFontOperatorNodeLogic>(
            fTransport, [pool](TFontOperatorRequest* r) { pool->PerformOperation(r); });
        fTransport.fLogic = fLogic.get();
        fPool->SetLoaderInterface(fLogic.get());
        fTransport.fTypes = {{5, sctLettrix}, {6, sctPellmor}, {7, sctPlugin}, {8, sctPellmor}};
    }
    void TearDown() override {
        WaitIdle();
        fPool.reset();
        fTransport.Join();
        fLogic.reset();
        JobTest::TearDown();
    }
    TFakeTransport fTransport;
    std::unique_ptr<TFontOperatorNodeLogic> fLogic;
};

TEST_F(OperatorNodeTest, RegisteredClientLoadsWhatPerfInstalls) {
    fLogic->RecvCommand(Packet(kCmdSLOD, 5, "").get());
    EXPECT_EQ(fTransport.Tags(), (std::vector<std::string>{"SLOD@5"}));
    EXPECT_EQ(CurrentUserSID(), platform::CurrentUserName());
    int a = Font(1, "Alpha");
    int b = Font(2, "Beta");
    fLogic->RecvCommand(Packet(kCmdPERF, 9, Perf(77, foInstall, itFontIds, IdGrid({a, b}))).get());
    TSent perd;
    ASSERT_TRUE(fTransport.WaitFor(kCmdPERD, perd));
    EXPECT_EQ(Perd(perd), std::make_pair(77, int32_t(ifsSucceeded)));
    EXPECT_EQ(FontValues(),
              (std::vector<std::string>{"Alpha (TrueType)=Alpha.ttf", "Beta (TrueType)=Beta.ttf"}));
    EXPECT_EQ(fCat.Value("SELECT count(*) FROM active_installed") +
                  fCat.Value("SELECT count(*) FROM active_loaded"),
              "22");
    auto tags = fTransport.Tags();
    EXPECT_EQ(tags, (std::vector<std::string>{"SLOD@5", "QLOD@5", "PERD"}));
    // The first step carries request id 1.
    int32_t stepId;
    std::memcpy(&stepId, fTransport.Sent()[1].Payload.data(), 4);
    EXPECT_EQ(stepId, 1);
}

TEST_F(OperatorNodeTest, NoClientEndsWithNoClientAvailable) {
    int a = Font(1, "Alpha");
    fLogic->RecvCommand(Packet(kCmdPERF, 9, Perf(3, foInstall, itFontIds, IdGrid({a}))).get());
    TSent perd;
    ASSERT_TRUE(fTransport.WaitFor(kCmdPERD, perd));
    EXPECT_EQ(Perd(perd), std::make_pair(3, int32_t(ifsNoClientAvailable)));
    EXPECT_TRUE(FontValues().empty());
    TSent feed;
    ASSERT_TRUE(fTransport.WaitFor(kCmdFEED, feed)); // the failed item is fed back
}

TEST_F(OperatorNodeTest, OnlyCheckedSessionProgramsRegister) {
    fTransport.fUnchecked = {8};
    fLogic->RecvCommand(Packet(kCmdSLOD, 7, "").get());  // a plug-in
    fLogic->RecvCommand(Packet(kCmdSLOD, 8, "").get());  // credentials not checked
    fLogic->RecvCommand(Packet(kCmdSLOD, 99, "").get()); // unknown connection
    EXPECT_EQ(fLogic->ActiveSocket(), 0u);
    fLogic->RecvCommand(Packet(kCmdSLOD, 5, "").get());
    fLogic->RecvCommand(Packet(kCmdSLOD, 5, "").get()); // a repeat changes nothing
    fLogic->RecvCommand(Packet(kCmdSLOD, 6, "").get());
    EXPECT_EQ(fTransport.Tags(), (std::vector<std::string>{"SLOD@5"}));
    fLogic->SocketRemoved(5);
    EXPECT_EQ(fLogic->ActiveSocket(), 6u);
    EXPECT_EQ(fTransport.Tags(), (std::vector<std::string>{"SLOD@5", "SLOD@6"}));
    fLogic->SocketRemoved(6);
    EXPECT_EQ(fLogic->ActiveSocket(), 0u);
}

TEST_F(OperatorNodeTest, PendingStepFailsWhenTheClientLeavesAndLateAnswersAreDropped) {
    fTransport.fSilent = {5};
    fLogic->RecvCommand(Packet(kCmdSLOD, 5, "").get());
    fLogic->RecvCommand(Packet(kCmdSLOD, 6, "").get());
    int a = Font(1, "Alpha");
    fLogic->RecvCommand(Packet(kCmdPERF, 9, Perf(4, foInstall, itFontIds, IdGrid({a}))).get());
    TSent step;
    ASSERT_TRUE(fTransport.WaitFor(kCmdQLOD, step));
    // An answer from another connection does not count.
    fTransport.Answer(6, kCmdQLOD, step.Payload);
    fLogic->SocketRemoved(5);
    TSent perd;
    ASSERT_TRUE(fTransport.WaitFor(kCmdPERD, perd));
    EXPECT_EQ(Perd(perd).second, int32_t(ifsNoClientAvailable));
    fTransport.Answer(5, kCmdQLOD, step.Payload); // too late: ignored
    EXPECT_TRUE(FontValues().empty());
}

TEST_F(OperatorNodeTest, AnAnswerThatDoesNotReadCompletelyFailsTheStep) {
    fTransport.fSilent = {5};
    fLogic->RecvCommand(Packet(kCmdSLOD, 5, "").get());
    int a = Font(1, "Alpha");
    fLogic->RecvCommand(Packet(kCmdPERF, 9, Perf(8, foInstall, itFontIds, IdGrid({a}))).get());
    TSent step;
    ASSERT_TRUE(fTransport.WaitFor(kCmdQLOD, step));
    std::string cut =
        step.Payload.substr(0, 4) + std::string("\x20\0\0\0", 4) + std::string("i\x01\0\0\0|i", 7);
    fLogic->RecvCommand(Packet(kCmdQLOD, 5, cut).get());
    TSent perd;
    ASSERT_TRUE(fTransport.WaitFor(kCmdPERD, perd));
    EXPECT_EQ(Perd(perd), std::make_pair(8, int32_t(ifsNoClientAvailable)));
    EXPECT_TRUE(FontValues().empty());
}

TEST_F(OperatorNodeTest, AFailingJobStillAnswersPerd) {
    fLogic->RecvCommand(Packet(kCmdPERF, 9, Perf(12, foLoadTemp, itFontIds, IdGrid({1}))).get());
    TSent perd;
    ASSERT_TRUE(fTransport.WaitFor(kCmdPERD, perd));
    EXPECT_EQ(Perd(perd).first, 12);
    EXPECT_NE(Perd(perd).second, int32_t(ifsSucceeded));
}

TEST_F(OperatorNodeTest, MalformedPerfCreatesNoRequest) {
    int calls = 0;
    TFontOperatorNodeLogic logic(fTransport, [&](TFontOperatorRequest*) { ++calls; });
    std::string cut = IdGrid({1, 2, 3});
    cut.resize(cut.size() - 7); // the last id is cut off
    std::string wrongSize = Perf(1, foInstall, itGroupIds, IdGrid({4}));
    wrongSize[13] = 100; // DataSize beyond the payload
    for (const std::string& payload : {Perf(1, foInstall, itGroupIds, cut),
                                       Perf(1, foInstall, 9, IdGrid({1})), wrongSize, std::string(10, '\0')})
        EXPECT_THROW(logic.RecvCommand(Packet(kCmdPERF, 9, payload).get()), EPipeFontOperatorException);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(fTransport.Tags().empty());
    EXPECT_FALSE(logic.RecvCommand(Packet(MakeTag("XXXX"), 9, "").get()));
}

TEST(OperatorNodeMerge, ByPositionOrByFontId) {
    TFontOperatorWorkQueue queue;
    for (int id : {1, 2, 3})
        queue.Add(new TFontOperatorWorkQueueItem(id, foLoad));
    TRemoteFontOpList same;
    for (int id : {1, 2, 3})
        same.push_back(std::make_unique<TRemoteFontOpItem>(id, id == 2 ? ifsLoadFailed : 0, fifLoad, "", ""));
    EXPECT_TRUE(TFontOperatorNodeLogic::MergeQueue(queue, same));
    EXPECT_EQ(queue[1]->fStatus, ifsLoadFailed);
    EXPECT_TRUE(queue[2]->fSessionConfirmed);
    EXPECT_EQ(queue[0]->fPerformedFlags, fifLoad);

    TFontOperatorWorkQueue other;
    for (int id : {1, 2, 3})
        other.Add(new TFontOperatorWorkQueueItem(id, foLoad));
    TRemoteFontOpList fewer;
    fewer.push_back(std::make_unique<TRemoteFontOpItem>(3, ifsUnloadFailed, 0, "", ""));
    fewer.push_back(std::make_unique<TRemoteFontOpItem>(9, 0, 0, "", ""));
    EXPECT_TRUE(TFontOperatorNodeLogic::MergeQueue(other, fewer));
    EXPECT_EQ(other[2]->fStatus, ifsUnloadFailed);
    EXPECT_FALSE(other[0]->fSessionConfirmed);

    TRemoteFontOpList swapped;
    for (int id : {3, 2, 1})
        swapped.push_back(std::make_unique<TRemoteFontOpItem>(id, 0, 0, "", ""));
    EXPECT_FALSE(TFontOperatorNodeLogic::MergeQueue(other, swapped));
}

} // namespace
