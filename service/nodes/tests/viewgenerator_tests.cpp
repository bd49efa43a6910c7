#include "service/nodes/viewgenerator.h"

#include "foundation/strings.h"
#include "foundation/testing/waituntil.h"
#include "service/db/mrewsync.h"
#include "service/db/serialization.h"
#include "service/generators/tests/catalogue.h"
#include "service/generators/viewgeneratorjob.h"
#include "service/generators/viewgeneratorpool.h"
#include "service/nodes/testing/testclient.h"
#include "service/payloads/viewparts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>

using namespace service;
using namespace service::testing;

namespace {

std::string Header(int32_t aId, const std::string& aName = "", const std::string& aParams = "") {
    std::string payload(kViewRequestHeaderSize, '\0');
    std::memcpy(payload.data(), &aId, 4);
    const std::u16string name = foundation::Utf8ToUtf16(aName);
    std::memcpy(payload.data() + 4, name.data(), std::min<size_t>(name.size(), kViewNameChars) * 2);
    std::memcpy(payload.data() + 263, aParams.data(), std::min<size_t>(aParams.size(), 32));
    return payload;
}

std::string Compile(int32_t aId, const std::string& aSource, int32_t aExtraChars = 0) {
    const std::u16string text = foundation::Utf8ToUtf16(aSource);
    const uint32_t length = uint32_t(text.size()) + uint32_t(aExtraChars);
    std::string payload(8 + text.size() * 2, '\0');
    std::memcpy(payload.data(), &aId, 4);
    std::memcpy(payload.data() + 4, &length, 4);
    std::memcpy(payload.data() + 8, text.data(), text.size() * 2);
    return payload;
}

struct TReply {
    int32_t Id = 0;
    uint32_t Lengths[3] = {};
    TDBResultSet Sets[3];
};

// Reads a VRDY; false when its lengths do not add up to the payload.
bool ReadReply(const std::string& aPayload, TReply& aReply) {
    if (aPayload.size() < 16) return false;
    std::memcpy(&aReply.Id, aPayload.data(), 4);
    std::memcpy(aReply.Lengths, aPayload.data() + 4, 12);
    size_t offset = 16;
    for (int i = 0; i < 3; ++i) {
        if (offset + aReply.Lengths[i] > aPayload.size()) return false;
        if (aReply.Lengths[i] &&
            !TStringDBResultSet::DeSerialize(aReply.Sets[i], aPayload.data() + offset, aReply.Lengths[i]))
            return false;
        offset += aReply.Lengths[i];
    }
    return offset == aPayload.size();
}

class ViewGeneratorNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TViewGenerator>();
        fHost.AddNode<TVQKDXViewGeneratorNode>();
        std::string error;
        ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;
        fFonts = {AddFixtureFont(fHost, {"Alpha Serif", "Alpha", "Regular", 400, {"Serif"}, ""}),
                  AddFixtureFont(fHost, {"Beta Sans", "Beta", "Bold", 700, {}, ""})};
        ASSERT_TRUE(fHost.Start(&error)) << error;
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
    }
    bool Answer(TReply& aReply, int aTimeoutMs = 5000) {
        auto packet = fClient.WaitFor("VGEN", "VRDY", aTimeoutMs);
        return packet && ReadReply(packet->Payload, aReply);
    }
    // No VRDY arrives in a short while (the requests sent before have been handled by then).
    bool Silent() { return !fClient.WaitFor("VGEN", "VRDY", 300); }
    // A write turn on the views database holds every job at its first read: four requests of
    // aClient, each taken before the next is sent, keep all four workers busy until the turn ends.
    std::unique_ptr<TMREWSClient> HoldEveryWorker(TTestClient& aClient) {
        TMREWSynchronizer& views = *fHost.Instance().ViewDBSync();
        std::unique_ptr<TMREWSClient> blocker = views.NewClient("blocker");
        blocker->BeginWrite(100, 100);
        for (int32_t id = 1; id <= 4; ++id) {
            aClient.Send("VGEN", "ACTI", Header(id));
            if (!foundation::testing::WaitUntil([&] { return views.PendingCount() == size_t(id); },
                                                std::chrono::seconds(10)))
                ADD_FAILURE() << "request " << id << " was not taken";
        }
        return blocker;
    }
    // Sends a request and waits until the node holds it among its pending ones.
    bool HandOver(TVQKDXViewGeneratorNode& aNode, TTestClient& aClient, const char (&aTag)[5],
                  const std::string& aPayload) {
        const size_t pending = aNode.PendingRequests() + 1;
        aClient.Send("VGEN", aTag, aPayload);
        return foundation::testing::WaitUntil([&] { return aNode.PendingRequests() == pending; },
                                              std::chrono::seconds(10));
    }

    TTestServiceHost fHost;
    TTestClient fClient;
    std::vector<int> fFonts;
};

} // namespace

TEST_F(ViewGeneratorNodeTest, CompileAnswersWithTheSavedViewsThreeGrids) {
    fClient.Send("VGEN", "VCMP",
                 Compile(3, "[ident]\ndispname=Héavy\n[fields]\nweight=500\nweightop=below\n"));
    TReply reply;
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(reply.Id, 3);
    EXPECT_EQ(reply.Sets[0].ColumnCount(), 26);
    EXPECT_EQ(reply.Sets[1].ColumnCount(), 11);
    EXPECT_EQ(reply.Sets[0].RowCount(), 1);
    EXPECT_EQ(reply.Sets[1].RowCount(), 1);
    EXPECT_EQ(reply.Sets[2].RowCount(), 1);

    fClient.Send("VGEN", "VLST", Header(4, "", std::string(1, '\2')));
    TReply list;
    ASSERT_TRUE(Answer(list));
    EXPECT_EQ(list.Id, 4);
    EXPECT_EQ(list.Lengths[1], 0u);
    EXPECT_EQ(list.Lengths[2], 0u);
    TDBRow* row;
    ASSERT_TRUE(list.Sets[0].FetchRow(row));
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsWideString(), "Héavy");
    const std::string name = row->GetFieldByIndex(0)->GetAsWideString();

    fClient.Send("VGEN", "VSRC", Header(5, name));
    TReply source;
    ASSERT_TRUE(Answer(source));
    ASSERT_TRUE(source.Sets[0].FetchRow(row));
    EXPECT_EQ(row->GetFieldByIndex(0)->GetAsWideString(),
              "[ident]\ndispname=Héavy\n[fields]\nweight=500\nweightop=below\n");

    fClient.Send("VGEN", "VNAM", Header(6, name));
    TReply named;
    ASSERT_TRUE(Answer(named));
    EXPECT_EQ(named.Sets[0].RowCount(), 1);
}

TEST_F(ViewGeneratorNodeTest, AFailedCompileGetsNoAnswerAndLeavesNothingPending) {
    fClient.Send("VGEN", "VCMP", Compile(1, "[fields]\nfamily=x\nfamilyop=contains\n"));
    EXPECT_TRUE(Silent());
    auto* node = dynamic_cast<TVQKDXViewGeneratorNode*>(fHost.Node(MakeTag("VGEN")));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->PendingRequests(), 0u);
}

TEST_F(ViewGeneratorNodeTest, PayloadsOfTheWrongSizeGetNoAnswer) {
    const std::string good = Header(1, "%untagged%");
    fClient.Send("VGEN", "VNAM", good.substr(0, 294));
    fClient.Send("VGEN", "VNAM", good + '\0');
    // A length that claims more characters than the packet holds.
    fClient.Send("VGEN", "VCMP", Compile(2, "[fields]\n", 1));
    fClient.Send("VGEN", "VCMP", std::string(7, '\0'));
    EXPECT_TRUE(Silent());
    fClient.Send("VGEN", "VNAM", good);
    TReply reply;
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(reply.Id, 1);
}

TEST_F(ViewGeneratorNodeTest, AnOvertakenCompilationIsNotRun) {
    // The router may hand one client's packets to this node out of order, so the older id is
    // sent once the newer one is answered.
    fClient.Send("VGEN", "VCMP", Compile(7, "[ident]\ndispname=Seven\n[fields]\n"));
    TReply reply;
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(reply.Id, 7);
    fClient.Send("VGEN", "VCMP", Compile(5, "[ident]\ndispname=Five\n[fields]\n"));
    EXPECT_TRUE(Silent());
    // An equal id is compiled.
    fClient.Send("VGEN", "VCMP", Compile(7, "[ident]\ndispname=Again\n[fields]\n"));
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(reply.Id, 7);
    EXPECT_EQ(fHost.Node(MakeTag("VGEN"))
                  ? dynamic_cast<TVQKDXViewGeneratorNode*>(fHost.Node(MakeTag("VGEN")))->PendingRequests()
                  : 99u,
              0u);
}

TEST_F(ViewGeneratorNodeTest, RenameTakesTheSecondLineAndAnswersWithTheUserViews) {
    fClient.Send("VGEN", "VCMP", Compile(1, "[ident]\ndispname=Old\n[fields]\n"));
    TReply reply;
    ASSERT_TRUE(Answer(reply));
    fClient.Send("VGEN", "VREN", Header(2, "Old\nNew\nIgnored"));
    ASSERT_TRUE(Answer(reply));
    TDBRow* row;
    ASSERT_TRUE(reply.Sets[0].FetchRow(row));
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsWideString(), "New");
    fClient.Send("VGEN", "VREN", Header(3, "New"));
    EXPECT_TRUE(Silent());
}

// The names of a view list reply: key name to display name.
std::map<std::string, std::string> ViewNames(TDBResultSet& aSet) {
    std::map<std::string, std::string> names;
    TDBRow* row;
    while (aSet.FetchRow(row))
        names[row->GetFieldByIndex(0)->GetAsWideString()] = row->GetFieldByIndex(1)->GetAsWideString();
    return names;
}

TEST_F(ViewGeneratorNodeTest, RenameTouchesOnlyTheSavedViewAndRefusesAnotherSavedViewsName) {
    TReply reply;
    for (const char* name : {"Serif", "Other"}) {
        fClient.Send("VGEN", "VCMP", Compile(1, std::string("[ident]\ndispname=") + name + "\n[fields]\n"));
        ASSERT_TRUE(Answer(reply));
    }
    auto userViews = [&] {
        fClient.Send("VGEN", "VLST", Header(9, "", std::string(1, '\2')));
        TReply list;
        EXPECT_TRUE(Answer(list));
        std::multiset<std::string> names;
        for (const auto& [key, display] : ViewNames(list.Sets[0]))
            names.insert(display);
        return names;
    };

    // The predefined view of the same display name keeps its name.
    fClient.Send("VGEN", "VREN", Header(2, "Serif\nMy Serif"));
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(ViewNames(reply.Sets[0]).size(), 2u);
    EXPECT_EQ(userViews(), (std::multiset<std::string>{"My Serif", "Other"}));
    fClient.Send("VGEN", "VLST", Header(3, "", std::string(1, '\0')));
    ASSERT_TRUE(Answer(reply));
    const auto predefined = ViewNames(reply.Sets[0]);
    ASSERT_EQ(predefined.count("%serif%"), 1u);
    EXPECT_EQ(predefined.at("%serif%"), "Serif");

    // A predefined view is never renamed, not even when no saved view has its name.
    fClient.Send("VGEN", "VREN", Header(4, "Sans Serif\nRenamed"));
    ASSERT_TRUE(Answer(reply));
    fClient.Send("VGEN", "VLST", Header(5, "", std::string(1, '\0')));
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(ViewNames(reply.Sets[0]).at("%sansserif%"), "Sans Serif");

    // Another saved view's name, in any case and with blanks, is refused; a view may change its own
    // name's case.
    fClient.Send("VGEN", "VREN", Header(6, "Other\n my SERIF "));
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(userViews(), (std::multiset<std::string>{"My Serif", "Other"}));
    fClient.Send("VGEN", "VREN", Header(7, "My Serif\nmy serif"));
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(userViews(), (std::multiset<std::string>{"my serif", "Other"}));
    // A predefined view's name is free for a saved view, as the views panel compares saved views only.
    fClient.Send("VGEN", "VREN", Header(8, "Other\nSans Serif"));
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(userViews(), (std::multiset<std::string>{"my serif", "Sans Serif"}));
}

TEST_F(ViewGeneratorNodeTest, ActiveGroupAndResourceErrorViewsAnswer) {
    fClient.Send("VGEN", "ACTI", Header(1));
    TReply reply;
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(reply.Sets[0].ColumnCount(), 26);
    const uint32_t group = 0;
    fClient.Send("VGEN", "VGRP", Header(2, "", std::string(reinterpret_cast<const char*>(&group), 4) + '\1'));
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(reply.Id, 2);
    fClient.Send("VGEN", "VRER", Header(3));
    ASSERT_TRUE(Answer(reply));
    EXPECT_EQ(reply.Id, 3);
    EXPECT_EQ(reply.Sets[0].ColumnCount(), 9);
}

TEST_F(ViewGeneratorNodeTest, AClientThatLeavesGetsNoAnswerAndItsRequestLeavesTheList) {
    auto* node = dynamic_cast<TVQKDXViewGeneratorNode*>(fHost.Node(MakeTag("VGEN")));
    ASSERT_NE(node, nullptr);
    // A write turn on the views database holds the job at its first read.
    std::unique_ptr<TMREWSClient> blocker = fHost.Instance().ViewDBSync()->NewClient("blocker");
    blocker->BeginWrite(100, 100);
    fClient.Send("VGEN", "VNAM", Header(1, "%untagged%"));
    for (int i = 0; i < 1000 && node->PendingRequests() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(node->PendingRequests(), 1u);
    fClient.Disconnect();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    blocker->EndWrite();
    for (int i = 0; i < 1000 && node->PendingRequests() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(node->PendingRequests(), 0u);
    EXPECT_EQ(fClient.Count("VGEN", "VRDY"), 0u);
}

TEST_F(ViewGeneratorNodeTest, ANewestRequestHandedOverBeforeOlderOnesIsStillAnswered) {
    auto* node = dynamic_cast<TVQKDXViewGeneratorNode*>(fHost.Node(MakeTag("VGEN")));
    ASSERT_NE(node, nullptr);
    std::unique_ptr<TMREWSClient> blocker = HoldEveryWorker(fClient);
    // The client sent two compilations and then a view; the router's threads handed the view over
    // first. None of the three asks what another does, so none overtakes another. Each is in the
    // node's list before the next goes, so this test's own router keeps that order.
    ASSERT_TRUE(HandOver(*node, fClient, "ACTI", Header(12)));
    ASSERT_TRUE(HandOver(*node, fClient, "VCMP", Compile(10, "[ident]\ndispname=Ten\n[fields]\n")));
    ASSERT_TRUE(HandOver(*node, fClient, "VCMP", Compile(11, "[ident]\ndispname=Eleven\n[fields]\n")));
    blocker->EndWrite();

    std::set<int32_t> answered;
    TReply reply;
    while (Answer(reply, 3000))
        answered.insert(reply.Id);
    EXPECT_EQ(answered, (std::set<int32_t>{1, 2, 3, 4, 10, 11, 12}));
}

TEST_F(ViewGeneratorNodeTest, OnlyAClientsOwnNewerEqualRequestLeavesAWaitingOneUnanswered) {
    auto* node = dynamic_cast<TVQKDXViewGeneratorNode*>(fHost.Node(MakeTag("VGEN")));
    ASSERT_NE(node, nullptr);
    TTestClient other;
    ASSERT_TRUE(other.Connect(fHost.PipeName()));
    // Four requests of the other client, each taken before the next, hold all four workers.
    std::unique_ptr<TMREWSClient> blocker = HoldEveryWorker(other);
    // Queued behind each other: this client's view, the other's same view, this client's same view
    // again (the first one's answer is no longer wanted), a list that this client then asks again,
    // and a deletion asked twice (each one changes the views: both are answered).
    ASSERT_TRUE(HandOver(*node, fClient, "VNAM", Header(10, "%untagged%")));
    ASSERT_TRUE(HandOver(*node, other, "VNAM", Header(10, "%untagged%")));
    ASSERT_TRUE(HandOver(*node, fClient, "VNAM", Header(11, "%untagged%")));
    ASSERT_TRUE(HandOver(*node, fClient, "VLST", Header(12, "", std::string(1, ''))));
    ASSERT_TRUE(HandOver(*node, fClient, "VDEL", Header(13, "nosuchview")));
    ASSERT_TRUE(HandOver(*node, fClient, "VLST", Header(14, "", std::string(1, ''))));
    ASSERT_TRUE(HandOver(*node, fClient, "VDEL", Header(15, "nosuchview")));
    blocker->EndWrite();

    std::set<int32_t> mine, others;
    TReply reply;
    while (Answer(reply, 3000))
        mine.insert(reply.Id);
    while (auto packet = other.WaitFor("VGEN", "VRDY", 500))
        if (ReadReply(packet->Payload, reply)) others.insert(reply.Id);
    EXPECT_EQ(others, (std::set<int32_t>{1, 2, 3, 4, 10}));
    EXPECT_EQ(mine, (std::set<int32_t>{11, 13, 14, 15}));
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return node->PendingRequests() == 0; },
                                               std::chrono::seconds(10)));
}

// A large view asked for in parts, by name or compiled, comes as a run of packets whose rows,
// joined, are the whole reply's; the service keeps none of it. A client that does not ask gets the
// whole reply.
TEST_F(ViewGeneratorNodeTest, ALargeViewAskedForInPartsComesInPartsThatJoinIntoTheWholeReply) {
    struct TRestore {
        ~TRestore() {
            TViewGeneratorJob::SetPartRows(0);
            TViewGeneratorJob::SetStreamFromRows(0);
        }
    } restore;
    for (int i = 0; i < 10; ++i)
        AddFixtureFont(fHost,
                       {"Gamma " + std::to_string(i), "Gamma", "Regular", 300 + i, {"Serif", "Wide"}, ""});
    TViewGeneratorJob::SetPartRows(1);
    TViewGeneratorJob::SetStreamFromRows(3);
    const std::string source = "[ident]\ndispname=Every Font\n[fields]\n";
    fClient.Send("VGEN", "VCMP", Compile(1, source));
    TReply compiled;
    ASSERT_TRUE(Answer(compiled));
    fClient.Send("VGEN", "VLST", Header(2, "", std::string(1, '\2')));
    TReply list;
    ASSERT_TRUE(Answer(list));
    TDBRow* row;
    ASSERT_TRUE(list.Sets[0].FetchRow(row));
    const std::string name = row->GetFieldByIndex(0)->GetAsWideString();
    TViewGeneratorPool& pool = fHost.Module<TViewGenerator>().Pool();

    fClient.Send("VGEN", "VNAM", Header(3, name));
    auto whole = fClient.WaitFor("VGEN", "VRDY", 5000);
    ASSERT_TRUE(whole);
    TReply reply;
    ASSERT_TRUE(ReadReply(whole->Payload, reply)) << "a whole reply has no trailer";
    EXPECT_EQ(reply.Sets[0].RowCount(), 12);

    std::string byName = Header(4, name);
    byName[TViewRequest::kFlagsAt] = char(TViewRequest::kInPartsFlag);
    std::string compile = Compile(5, source);
    compile.append("\1\0", 2);
    for (const auto& [tag, payload] : {std::pair{"VNAM", byName}, std::pair{"VCMP", compile}}) {
        SCOPED_TRACE(tag);
        pool.DropRepliesBefore(0);
        fClient.Send("VGEN", tag == std::string("VNAM") ? "VNAM" : "VCMP", payload);
        std::string blocks[3];
        uint32_t rows = 0;
        std::vector<uint32_t> flags;
        std::vector<TViewPartTrailer> trailers;
        auto acknowledge = [&](const TViewPartTrailer& aTrailer) {
            std::string ack(kViewPartAckSize, '\0');
            int32_t id = 0;
            std::memcpy(&id, payload.data(), 4);
            WriteViewPartAck({id, aTrailer.Run, aTrailer.Index}, reinterpret_cast<uint8_t*>(ack.data()));
            fClient.Send("VGEN", "VACK", ack);
        };
        while (flags.empty() || !(flags.back() & vpfLast)) {
            auto packet = fClient.WaitFor("VGEN", "VRDY", 5000);
            ASSERT_TRUE(packet);
            const std::string& part = packet->Payload;
            ASSERT_GE(part.size(), 16u);
            uint32_t lengths[3];
            std::memcpy(lengths, part.data() + 4, 12);
            const size_t end = 16 + size_t(lengths[0]) + lengths[1] + lengths[2];
            TViewPartTrailer trailer;
            ASSERT_TRUE(ReadViewPartTrailer(reinterpret_cast<const uint8_t*>(part.data()), part.size(), end,
                                            trailer));
            ASSERT_EQ(part.size(), end + kViewPartTrailerSize);
            EXPECT_EQ(part.substr(0, 4), payload.substr(0, 4)) << "each part names the request";
            flags.push_back(trailer.Flags);
            trailers.push_back(trailer);
            rows += trailer.Rows;
            // Unacknowledged, the parts stop after the few the service lets wait; acknowledged,
            // they go on.
            const size_t held = TVQKDXViewGeneratorNode::kPartsInFlight + 1;
            if (trailers.size() == held) {
                EXPECT_FALSE(fClient.WaitFor("VGEN", "VRDY", 300)) << "sent past the unacknowledged parts";
                for (const TViewPartTrailer& sent : trailers)
                    acknowledge(sent);
            } else if (trailers.size() > held && !(trailer.Flags & vpfLast)) {
                acknowledge(trailer);
            }
            size_t at = 16;
            for (int i = 0; i < 3; ++i) {
                blocks[i].append(part, at, lengths[i]);
                at += lengths[i];
            }
        }
        ASSERT_GT(flags.size(), 3u);
        // One run, its parts numbered in the order they were sent, the last one's place their count.
        for (size_t i = 0; i < trailers.size(); ++i) {
            EXPECT_EQ(trailers[i].Run, 1u);
            EXPECT_EQ(trailers[i].Index, uint32_t(i));
            EXPECT_EQ(trailers[i].Flags, i + 1 < trailers.size() ? 0u : uint32_t(vpfLast));
        }
        EXPECT_EQ(rows, 12u);
        EXPECT_EQ(pool.KeptCount(), 0u) << "a reply sent in parts is never whole in the service";
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(SetGridRowCount(blocks[i].data(), blocks[i].size(), rows));
        size_t at = 16;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(blocks[i], whole->Payload.substr(at, reply.Lengths[i])) << "block " << i;
            at += reply.Lengths[i];
        }
    }
}
