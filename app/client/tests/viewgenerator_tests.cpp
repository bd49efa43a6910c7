// The view generator module against a library whose replies the test delivers: the request
// pattern's ordering, aborts and ownership of the reply's sets.
#include "app/client/tests/fakelibrary.h"
#include "app/client/viewgenerator.h"
#include "app/fontlist/tests/fixtureview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace app;
using namespace app::testing;

namespace {

// Runs the view generator module against a fake library that records each request and sends its
// reply when the test says so. A request passes through Made, which keeps the ready routine and
// its context; Send or ReplyAtOnce then calls that routine from another thread with up to three
// grids. The receiver is called while the test's thread serves in ServeUntil, so a test serves
// first, joins the reply's thread next and reads Failure last. Later tests feed a reply in parts
// straight to PartReady.
struct TReply {
    uint32_t Id;
    std::string Set1, Set2, Set3;
};

// Only the latest request's ready routine and context are kept. That is enough here because the
// requests whose replies are sent later all come from the one module of the test.
class TFakeViewGenerator final : public TFakeInterface<clientlib::IGlyphraneViewGenerator> {
public:
    // When set, each request's reply is sent from another thread before the request call returns.
    std::function<TReply(uint32_t)> ReplyAtOnce;
    std::vector<std::string> Calls;
    // The id handed to the next request. A value of -1 refuses requests and stays -1 until a test
    // sets another.
    int32_t NextId = 1;
    clientlib::TViewGeneratorReadyCallback Ready = nullptr;
    void* Context = nullptr;
    std::vector<std::thread> Threads;
    // Written on the reply's thread, so it may be read only after Join.
    std::string Failure;

    ~TFakeViewGenerator() { Join(); }
    // Needed before the threads are dropped, as destroying a std::thread that is still joinable
    // ends the program.
    void Join() {
        for (auto& t : Threads)
            t.join();
        Threads.clear();
    }

    // Sends a reply from a thread of the library's kind; what the ready routine raises is kept.
    void Send(const TReply& aReply) {
        // The reply is captured by value because callers pass a temporary that is gone before the
        // thread has finished with the bytes.
        Threads.emplace_back([this, aReply] { Deliver(aReply); });
    }
    void Deliver(const TReply& aReply) {
        try {
            // The three pointers lead into aReply's strings and stay valid only as long as that
            // reply lives. An empty string is passed with size 0.
            Ready(Context, aReply.Id, reinterpret_cast<const uint8_t*>(aReply.Set1.data()),
                  reinterpret_cast<const uint8_t*>(aReply.Set2.data()),
                  reinterpret_cast<const uint8_t*>(aReply.Set3.data()), uint32_t(aReply.Set1.size()),
                  uint32_t(aReply.Set2.size()), uint32_t(aReply.Set3.size()));
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would end the whole program, so it is kept
            // as text for the test to check.
            Failure = e.what();
        }
    }

    int32_t CompileView(clientlib::TViewGeneratorReadyCallback c, void* u, const char16_t*, const char16_t*) override {
        return Made("compile", c, u);
    }
    int32_t DeleteView(clientlib::TViewGeneratorReadyCallback c, void* u, const char16_t*) override {
        return Made("delete", c, u);
    }
    int32_t RequestActiveView(clientlib::TViewGeneratorReadyCallback c, void* u) override {
        return Made("active", c, u);
    }
    int32_t RequestGroupView(clientlib::TViewGeneratorReadyCallback c, void* u, int32_t aGroupId,
                             bool aRecursive) override {
        // Puts the arguments into the recorded call, so group 3 without recursion reads "group 3"
        // and with it "group 3 r".
        return Made("group " + std::to_string(aGroupId) + (aRecursive ? " r" : ""), c, u);
    }
    int32_t RequestNamedView(clientlib::TViewGeneratorReadyCallback c, void* u, const char16_t*) override {
        return Made("named", c, u);
    }
    int32_t RequestViewList(clientlib::TViewGeneratorReadyCallback c, void* u, uint8_t aSection) override {
        return Made("list " + std::to_string(aSection), c, u);
    }
    int32_t RequestViewSource(clientlib::TViewGeneratorReadyCallback c, void* u, const char16_t*) override {
        return Made("source", c, u);
    }
    int32_t RequestResErrorView(clientlib::TViewGeneratorReadyCallback c, void* u) override {
        return Made("reserror", c, u);
    }
    int32_t RenameView(clientlib::TViewGeneratorReadyCallback c, void* u, const char16_t*, const char16_t*) override {
        return Made("rename", c, u);
    }

private:
    // Every request ends here. The ready routine is stored before any reply starts, since Deliver
    // reads it from the other thread.
    int32_t Made(const std::string& aCall, clientlib::TViewGeneratorReadyCallback aReady, void* aContext) {
        Calls.push_back(aCall);
        Ready = aReady;
        Context = aContext;
        const int32_t id = NextId == -1 ? -1 : NextId++;
        if (ReplyAtOnce && id != -1) {
            std::atomic<bool> sending{false};
            const TReply reply = ReplyAtOnce(uint32_t(id));
            // The flag is captured by reference, which works because the loop below does not leave
            // this block until the thread has set it.
            Threads.emplace_back([this, reply, &sending] {
                sending = true;
                Deliver(reply);
            });
            while (!sending)
                std::this_thread::yield();
            // The reply's thread is now inside the ready routine, waiting for this call to return.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return id;
    }
};

// Rows are numbered from 1 while the sets count from 0, so row index 2 holds id 3 and "Font 3".
std::string FontGrid(int aRows) {
    TGridWriter grid({"font_id", "fullname"}, uint32_t(aRows));
    for (int i = 1; i <= aRows; ++i)
        grid << int32_t(i) << ("Font " + std::to_string(i));
    return grid.Bytes();
}

// Row i gets collection 100 + i. The lower-case "y" under loaded is deliberate: a test checks that
// it does not count as true, while the "Y" under available does.
std::string InfoGrid(int aRows) {
    TGridWriter grid({"font_id", "collection_id", "available", "installed", "loaded", "foundry_id", "foundry",
                      "rating", "grouped", "tags", "comment"},
                     uint32_t(aRows));
    for (int i = 1; i <= aRows; ++i)
        grid << int32_t(i) << int32_t(100 + i) << "Y" << "N" << "y" << int32_t(0) << "--" << int32_t(50) << "Y"
             << "3,7" << "note";
    return grid.Bytes();
}

// A receiver of view replies, as a panel is one.
class TReceiver {
public:
    std::vector<int32_t> Ids;
    std::vector<std::string> Names;
    std::vector<TViewParams> Params;
    std::vector<int> StaticRows, DynamicRows, TagRows;
    bool Accept = false;
    bool Raise = false;
    // Filled only when Accept is set. A further accepted reply replaces the sets and frees the
    // earlier ones.
    std::unique_ptr<service::TVirtualResultSet> Kept;
    std::unique_ptr<TFontInfoSet> KeptInfo;

    TViewGeneratorReadyCallBack CallBack() {
        // Each call makes a new callback value for this object and method. AbortRequests must
        // therefore recognise a request by what the callback refers to, not by the identity of the
        // callback object.
        return TViewGeneratorReadyCallBack::Of<&TReceiver::ViewReady>(this);
    }
    // The values are recorded before the optional exception, so a test waiting for Ids to fill
    // also gets through when the receiver raises. The row counts have to be read before the sets
    // are taken out of the reply.
    void ViewReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
        Ids.push_back(aParms.ViewId());
        Names.push_back(aParms.ViewName());
        Params.push_back(aParms.Params());
        StaticRows.push_back(aParms.StaticSet()->RowCount());
        DynamicRows.push_back(aParms.DynamicSet()->Count());
        TagRows.push_back(aParms.TagSet()->RowCount());
        if (Raise) throw foundation::Exception("receiver failed");
        if (Accept) {
            aAccepted = true;
            Kept = aParms.TakeStaticSet();
            KeptInfo = aParms.TakeDynamicSet();
        }
    }
};

class ViewGeneratorModule : public ::testing::Test {
protected:
    void SetUp() override {
        BecomeMainThread();
        // The interface must be on offer before Load, which raises an exception when it is
        // missing.
        fClient.Offer(clientlib::kViewGeneratorGuid, &fLibrary);
        fModule.Load(&fClient);
    }
    void TearDown() override {
        // Replies still under way use the module as their context, so their threads must end
        // before it is unloaded.
        fLibrary.Join();
        fModule.Unload();
    }
    TFakeClient fClient;
    TFakeViewGenerator fLibrary;
    TLettrixViewGenerator fModule;
};

TEST_F(ViewGeneratorModule, AReplyThatArrivesBeforeTheRequestReturnsReachesItsReceiver) {
    fLibrary.ReplyAtOnce = [](uint32_t aId) { return TReply{aId, FontGrid(3), InfoGrid(3), ""}; };
    TReceiver receiver;
    receiver.Accept = true;
    const int32_t id = fModule.RequestActiveView(receiver.CallBack());
    // Serving comes before Join: the reply's thread waits for the receiver, which runs on this
    // thread, so joining first would leave both waiting.
    ASSERT_TRUE(ServeUntil([&] { return !receiver.Ids.empty(); }));
    fLibrary.Join();
    EXPECT_EQ(fLibrary.Failure, "") << "never reported as unrequested";
    EXPECT_EQ(receiver.Ids, std::vector<int32_t>{id});
    EXPECT_EQ(receiver.Names, std::vector<std::string>{"%active%"});
    EXPECT_EQ(receiver.StaticRows, std::vector<int>{3});
    EXPECT_EQ(receiver.DynamicRows, std::vector<int>{3});
    EXPECT_EQ(receiver.TagRows, std::vector<int>{0}) << "an empty third block gives an empty set";
    EXPECT_EQ(fModule.PendingRequests(), 0);

    // The accepted sets belong to the receiver and outlive the reply.
    ASSERT_TRUE(receiver.Kept && receiver.KeptInfo);
    {
        // The index is zero-based: 2 is the third row, whose name is "Font 3".
        service::TDBRow* row = nullptr;
        ASSERT_TRUE(receiver.Kept->FetchRowById(2, row));
        EXPECT_EQ(row->GetFieldByIndex(1)->GetAsWideString(), "Font 3");
    }
    const TFontInfoRow& info = *receiver.KeptInfo->at(0);
    EXPECT_EQ(info.CollectionId, 101);
    EXPECT_TRUE(info.Available);
    EXPECT_FALSE(info.Loaded) << "only an exact \"Y\" is true";
    EXPECT_EQ(info.TagString, "3,7");
}

// Stop marks the requests as aborted but keeps them, so that a late reply still finds its request
// and can free it. The count stays at 2 after Stop and falls to 0 once both replies have come.
TEST_F(ViewGeneratorModule, AfterStopNoReceiverIsCalledAndTheRequestsAreFreed) {
    TReceiver receiver;
    const int32_t first = fModule.RequestActiveView(receiver.CallBack());
    const int32_t second = fModule.RequestNamedView(receiver.CallBack(), "All fonts");
    EXPECT_EQ(fModule.PendingRequests(), 2);
    fModule.Stop();
    EXPECT_EQ(fModule.PendingRequests(), 2) << "aborted requests wait for their replies";
    fLibrary.Send({uint32_t(first), FontGrid(1), "", ""});
    fLibrary.Send({uint32_t(second), FontGrid(1), "", ""});
    // Joining without serving works here because an aborted request's reply does not wait for a
    // receiver.
    fLibrary.Join();
    // The condition is never met, so this serves for the whole period and gives a wrongly queued
    // call the chance to show itself.
    ServeUntil([] { return false; }, 50);
    EXPECT_TRUE(receiver.Ids.empty());
    EXPECT_EQ(fModule.PendingRequests(), 0);
    EXPECT_EQ(fLibrary.Failure, "");
}

TEST_F(ViewGeneratorModule, AnUnacceptedReplyIsHandedToTheGarbageCollectorWithItsSets) {
    TReceiver receiver;
    // The collector is shared by the whole program, so the test compares with the count before the
    // request and not with a fixed number.
    const uint32_t before = foundation::TGarbageCollector::Instance().Total();
    const int32_t id = fModule.RequestActiveView(receiver.CallBack());
    fLibrary.Send({uint32_t(id), FontGrid(2), InfoGrid(2), FontGrid(1)});
    ASSERT_TRUE(ServeUntil([&] { return !receiver.Ids.empty(); }));
    fLibrary.Join();
    EXPECT_EQ(receiver.TagRows, std::vector<int>{1});
    // The reply (and the sets it still owns) is freed on the collector's thread; the sanitizer
    // build checks that nothing of it leaks.
    EXPECT_EQ(foundation::TGarbageCollector::Instance().Total(), before + 1);
    EXPECT_EQ(fModule.PendingRequests(), 0);
}

// Both receivers use the same method, so the abort has to match the object as well. Were only the
// method compared, the second request would be aborted too and the wait below would fail.
TEST_F(ViewGeneratorModule, AbortingOneReceiverLeavesAnotherObjectOfTheSameClassItsReplies) {
    TReceiver closing, open;
    const int32_t a = fModule.RequestActiveView(closing.CallBack());
    const int32_t b = fModule.RequestActiveView(open.CallBack());
    fModule.AbortRequests(closing.CallBack());
    fLibrary.Send({uint32_t(a), FontGrid(1), "", ""});
    fLibrary.Send({uint32_t(b), FontGrid(1), "", ""});
    ASSERT_TRUE(ServeUntil([&] { return !open.Ids.empty(); }));
    fLibrary.Join();
    EXPECT_TRUE(closing.Ids.empty());
    EXPECT_EQ(open.Ids, std::vector<int32_t>{b});
    EXPECT_EQ(fModule.PendingRequests(), 0);
}

TEST_F(ViewGeneratorModule, EachRequestCarriesItsNameAndParametersIntoItsReply) {
    TReceiver receiver;
    std::vector<int32_t> ids = {
        fModule.RequestViewList(receiver.CallBack(), tglSystem),
        fModule.RequestViewList(receiver.CallBack(), tglUser),
        fModule.DeleteView(receiver.CallBack(), "Mine"),
        fModule.RenameView(receiver.CallBack(), "Mine", "Yours"),
        fModule.RequestGroupView(receiver.CallBack(), 0x01020304, true),
        fModule.CompileView("Quick", "[fields]\r\nfamily=Ari", receiver.CallBack()),
    };
    EXPECT_EQ(fLibrary.Calls, (std::vector<std::string>{"list 0", "list 2", "delete", "rename",
                                                         "group 16909060 r", "compile"}));
    for (size_t i = 0; i < ids.size(); ++i) {
        fLibrary.Send({uint32_t(ids[i]), "", "", ""});
        ASSERT_TRUE(ServeUntil([&] { return receiver.Ids.size() == i + 1; }));
        fLibrary.Join(); // one after the other, so the replies come in order
    }
    ASSERT_EQ(receiver.Ids, ids);
    EXPECT_EQ(receiver.Names, (std::vector<std::string>{"%viewlist%", "%viewlist%", "Mine", "Yours", "%group%",
                                                        "Quick"}));
    // The section is the first parameter byte: 0 for tglSystem and 2 for tglUser. The replies to
    // the delete and the rename carry 2 as well, though their calls name no section.
    const uint8_t sections[] = {0, 2, 2, 2};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(receiver.Params[i].BParams[0], sections[i]) << i;
    // The group id fills parameter bytes 0 to 3, which is why the recursive flag is found in byte
    // 4.
    EXPECT_EQ(receiver.Params[4].DWParams(0), 0x01020304u);
    EXPECT_EQ(receiver.Params[4].BParams[4], 1);
    EXPECT_EQ(receiver.Params[5], TViewParams());
    EXPECT_EQ(receiver.StaticRows, std::vector<int>(6, 0)) << "an empty or unreadable grid gives an empty set";
}

// The views of fonts bring their grid as the font list's packed rows; the lists, sources and
// resource errors as a result set. A receiver that asks a view's reply for the result set gets the
// same values.
TEST_F(ViewGeneratorModule, AViewOfFontsComesAsPackedRowsAndAsAResultSetOnlyWhenAsked) {
    struct TCase {
        std::function<int32_t(TViewGeneratorReadyCallBack)> Request;
        bool FontView;
    };
    const TCase cases[] = {
        {[&](auto aCallBack) { return fModule.RequestActiveView(aCallBack); }, true},
        {[&](auto aCallBack) { return fModule.RequestNamedView(aCallBack, "%untagged%"); }, true},
        {[&](auto aCallBack) { return fModule.RequestGroupView(aCallBack, 3, false); }, true},
        {[&](auto aCallBack) { return fModule.CompileView("Quick", "[fields]\r\n", aCallBack); }, true},
        {[&](auto aCallBack) { return fModule.RequestViewList(aCallBack, tglUser); }, false},
        {[&](auto aCallBack) { return fModule.RequestViewSource(aCallBack, "Mine"); }, false},
        {[&](auto aCallBack) { return fModule.RequestResErrorView(aCallBack); }, false},
    };
    for (const TCase& c : cases) {
        // Declared inside the loop, so every case starts with an empty receiver. The Join below
        // ends the reply's thread before this object goes out of scope.
        struct TPacked {
            bool Done = false, HadFontData = false;
            std::unique_ptr<TFontDataSet> Data;
            std::vector<std::string> Names;
            void ViewReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
                // A null FontData tells the receiver that this kind of reply has no packed rows,
                // only the result set.
                HadFontData = aParms.FontData() != nullptr;
                if (aParms.FontData()) {
                    // Both forms of one reply hold the same values.
                    service::TDBRow* row;
                    // The result set is read before TakeFontData moves the packed rows out of the
                    // reply. That the rows can still be taken afterwards shows that asking for one
                    // form does not use up the other.
                    while (aParms.StaticSet()->FetchRow(row))
                        Names.push_back(row->GetFieldByIndex(1)->GetAsWideString());
                    aAccepted = true;
                    Data = aParms.TakeFontData();
                } else {
                    service::TDBRow* row;
                    while (aParms.StaticSet()->FetchRow(row))
                        Names.push_back(row->GetFieldByIndex(1)->GetAsWideString());
                }
                Done = true;
            }
        } receiver;
        const int32_t id = c.Request(TViewGeneratorReadyCallBack::Of<&TPacked::ViewReady>(&receiver));
        fLibrary.Send({uint32_t(id), FontGrid(3), InfoGrid(3), ""});
        ASSERT_TRUE(ServeUntil([&] { return receiver.Done; }));
        fLibrary.Join();
        EXPECT_EQ(receiver.HadFontData, c.FontView) << id;
        EXPECT_EQ(receiver.Names, (std::vector<std::string>{"Font 1", "Font 2", "Font 3"})) << id;
        if (c.FontView) {
            ASSERT_TRUE(receiver.Data) << id;
            ASSERT_EQ(receiver.Data->RowCount(), 3);
            // Cell takes the row first and then the column, both from 0: row 2, column 1 is the
            // third row's name.
            EXPECT_EQ(receiver.Data->Cell(2, 1).GetAsWideString(), "Font 3");
            EXPECT_EQ(receiver.Data->Cell(0, 0).GetAsInteger(), 1);
        }
    }
    EXPECT_EQ(fModule.PendingRequests(), 0);
}

TEST_F(ViewGeneratorModule, UnrequestedRefusedAndFailingRepliesLeaveNoRequestBehind) {
    // No request has been made yet, so the ready routine and its context are filled in by hand.
    fLibrary.Ready = &TLettrixViewGenerator::RequestReady;
    fLibrary.Context = &fModule;
    fLibrary.Send({42, FontGrid(1), "", ""});
    fLibrary.Join();
    EXPECT_EQ(fLibrary.Failure, "View ready that was not requested??");

    fLibrary.NextId = -1;
    TReceiver receiver;
    EXPECT_EQ(fModule.RequestNamedView(receiver.CallBack(), "too long"), -1);
    EXPECT_EQ(fModule.PendingRequests(), 0) << "no reply comes for a refused request";

    fLibrary.NextId = 5;
    receiver.Raise = true;
    // The request gets id 5 and moves NextId on to 6, the id that the damaged reply further down
    // uses.
    fModule.RequestActiveView(receiver.CallBack());
    fLibrary.Send({5, FontGrid(1), "", ""});
    ASSERT_TRUE(ServeUntil([&] { return !receiver.Ids.empty(); }));
    fLibrary.Join();
    // The receiver raised while this thread was serving, yet the error surfaces on the reply's
    // thread: it is carried back to the caller of the ready routine.
    EXPECT_NE(fLibrary.Failure.find("receiver failed"), std::string::npos) << fLibrary.Failure;
    EXPECT_EQ(fModule.PendingRequests(), 0);

    // A damaged info block raises on the library's thread; the request is still cleaned up.
    receiver.Raise = false;
    fModule.RequestActiveView(receiver.CallBack());
    // The length is given because the bytes end in a zero, which a plain C string would lose. Join
    // needs no serving before it, as the error comes before any receiver is called.
    fLibrary.Send({6, FontGrid(1), std::string("\x69\x0B\x00", 3), ""});
    fLibrary.Join();
    EXPECT_EQ(fModule.PendingRequests(), 0);
    // The one entry is that of request 5, recorded before the receiver raised.
    EXPECT_EQ(receiver.Ids.size(), 1u);
}

TEST(ViewGeneratorModuleLife, WithoutTheInterfaceRequestsAreRefusedAndLoadNamesTheDependency) {
    TFakeClient client;
    TLettrixViewGenerator module;
    TReceiver receiver;
    // Without a successful Load there is no library interface to call, so the request raises an
    // exception instead of returning -1.
    EXPECT_THROW(module.RequestActiveView(receiver.CallBack()), ELettrixClientModuleException);
    try {
        module.Load(&client);
        FAIL();
    } catch (const ELettrixClientModuleException& e) {
        EXPECT_EQ(e.Message(), "GUID dependency error. \"TLettrixViewGenerator\" requires \"VIEWGENERATOR   \"");
    }
}

} // namespace

// A view's reply in parts is read part by part as the library hands the parts over, and delivered
// without grids once read whole: the same rows as the joined reply. Parts the library voids leave
// the reply's own grids to be read, an older equal request answered by the same parts gets rows of
// its own, and the parts of an aborted request are let go unread.
TEST_F(ViewGeneratorModule, AReplyReadPartByPartGivesTheRowsOfTheJoinedReply) {
    using clientlib::vpeDrop, clientlib::vpeRows, clientlib::vpeWhole;
    // The five rows are split into a part of two and a part of three, numbered 0 and 1 when handed
    // over.
    const std::vector<uint32_t> rows = {2, 3};
    // A grid without rows is just the header, so its size tells where the rows begin. The 2 and 11
    // are the column counts of the two grids.
    const std::vector<std::string> data = GridParts(FontGrid(5), FontGrid(0).size(), 2, rows),
                                   info = GridParts(InfoGrid(5), InfoGrid(0).size(), 11, rows);
    // Each part brings the matching rows of both grids together with their number, so the font
    // rows and the info rows stay in step.
    auto hand = [&](int32_t aId) {
        for (size_t k = 0; k < rows.size(); ++k)
            TLettrixViewGenerator::PartReady(
                &fModule, uint32_t(aId), vpeRows, uint32_t(k),
                reinterpret_cast<const uint8_t*>(data[k].data()), uint32_t(data[k].size()),
                reinterpret_cast<const uint8_t*>(info[k].data()), uint32_t(info[k].size()), rows[k]);
    };
    // Events carry no data. With vpeWhole, aFrom names the request whose parts make up the reply,
    // which may be another request than aId.
    auto event = [&](int32_t aId, clientlib::TViewPartEvent aEvent, int32_t aFrom) {
        TLettrixViewGenerator::PartReady(&fModule, uint32_t(aId), aEvent, uint32_t(aFrom), nullptr, 0,
                                         nullptr, 0, 0);
    };
    TReceiver receiver;
    receiver.Accept = true;
    const int32_t older = fModule.RequestNamedView(receiver.CallBack(), "All Fonts");
    const int32_t id = fModule.RequestNamedView(receiver.CallBack(), "All Fonts");
    hand(id);
    EXPECT_EQ(fModule.PartsInProgress(), 1u);
    // The parts were handed over under the newer id, but they answer the older request too. Its
    // delivery has empty grids, so the five rows it gets can only come from those parts.
    event(older, vpeWhole, id);
    fLibrary.Send({uint32_t(older), "", "", ""});
    ASSERT_TRUE(ServeUntil([&] { return receiver.Ids.size() == 1; }));
    fLibrary.Join();
    // The first receiver call has already taken its sets away, so this second delivery works only
    // if the rows were not simply given to the older request.
    event(id, vpeWhole, id);
    fLibrary.Send({uint32_t(id), "", "", ""});
    ASSERT_TRUE(ServeUntil([&] { return receiver.Ids.size() == 2; }));
    fLibrary.Join();
    EXPECT_EQ(receiver.Ids, (std::vector<int32_t>{older, id}));
    EXPECT_EQ(receiver.StaticRows, (std::vector<int>{5, 5}));
    EXPECT_EQ(receiver.DynamicRows, (std::vector<int>{5, 5}));
    ASSERT_TRUE(receiver.Kept && receiver.KeptInfo);
    service::TDBRow* row = nullptr;
    // These are the sets of the second delivery, which replaced the first. Index 4 is the fifth
    // row, from the second part: "Font 5", and collection 100 + 5 = 105.
    ASSERT_TRUE(receiver.Kept->FetchRowById(4, row));
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsWideString(), "Font 5");
    EXPECT_EQ(receiver.KeptInfo->at(4)->CollectionId, 105);
    // Voided parts: the whole reply that stands for them is read.
    const int32_t voided = fModule.RequestNamedView(receiver.CallBack(), "Other");
    // The parts hold five rows and the grids sent afterwards one, so the row count shows which of
    // the two was read.
    hand(voided);
    event(voided, vpeDrop, 0);
    fLibrary.Send({uint32_t(voided), FontGrid(1), InfoGrid(1), ""});
    ASSERT_TRUE(ServeUntil([&] { return receiver.Ids.size() == 3; }));
    fLibrary.Join();
    EXPECT_EQ(receiver.StaticRows.back(), 1);
    EXPECT_EQ(receiver.DynamicRows.back(), 1);
    // Parts not read whole are no reply: the grids delivered are read.
    const int32_t unfinished = fModule.RequestNamedView(receiver.CallBack(), "Third");
    // No vpeWhole follows, so the five rows in hand must give way to the two in the delivered
    // grids.
    hand(unfinished);
    fLibrary.Send({uint32_t(unfinished), FontGrid(2), InfoGrid(2), ""});
    ASSERT_TRUE(ServeUntil([&] { return receiver.Ids.size() == 4; }));
    fLibrary.Join();
    EXPECT_EQ(receiver.StaticRows.back(), 2);
    // The parts of a reply nobody waits for any more are not read.
    TReceiver gone;
    const int32_t aborted = fModule.RequestNamedView(gone.CallBack(), "Fourth");
    fModule.AbortRequests(gone.CallBack());
    hand(aborted);
    // Nothing is gathered for an aborted request, although the request itself remains until its
    // reply comes.
    EXPECT_EQ(fModule.PartsInProgress(), 0u);
    fLibrary.Send({uint32_t(aborted), "", "", ""});
    fLibrary.Join();
    EXPECT_TRUE(gone.Ids.empty());
    EXPECT_EQ(fModule.PartsInProgress(), 0u);
    EXPECT_EQ(fModule.PendingRequests(), 0);
    EXPECT_EQ(fLibrary.Failure, "");
}
