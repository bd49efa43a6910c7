// The group, library, tag and summary modules against a library whose calls the test records and
// whose replies it delivers; the tag list's orders and marks; the preview lines' stored form.
#include "app/client/changenotifier.h"
#include "app/client/groupmanager.h"
#include "app/client/librarymanager.h"
#include "app/client/messagebox.h"
#include "app/client/previews.h"
#include "app/client/summarygenerator.h"
#include "app/client/tagmanager.h"
#include "app/client/tests/fakelibrary.h"
#include "foundation/serialization.h"
#include "service/payloads/changenotification.h"
#include "service/payloads/userdatapayload.h"

#include <gtest/gtest.h>

#include <thread>

using namespace app;
using namespace app::testing;

namespace {

using clientlib::TDataReadyCallback;

// Records what each call sent; every call that has a reply gets the next id.
struct TCalls {
    std::vector<std::string> Names;
    std::vector<std::string> Data;
    // Ready and Context hold the routine and receiver of the latest call that expects a reply. A
    // reply to an older id goes through them too, and the id alone then tells the module which
    // request is meant.
    TDataReadyCallback Ready = nullptr;
    void* Context = nullptr;
    // Starts at 1 and rises by one per Made, so a test can name an id without keeping it: the
    // first request is 1, the second 2.
    int32_t NextId = 1;

    // Logs through Done, keeps the reply routine, and returns the id the module must recognise
    // later. A call without a payload leaves aData null and is stored as an empty string.
    int32_t Made(const std::string& aName, TDataReadyCallback aReady, void* aContext, const uint8_t* aData = nullptr,
                 int32_t aSize = 0) {
        Done(aName, aData, aSize);
        Ready = aReady;
        Context = aContext;
        return NextId++;
    }
    // For calls without a reply: no id is used up and the stored reply routine stays as it was.
    // The bytes are copied here, so a test can read them after the caller's buffer is gone. A null
    // pointer forces the length to zero.
    void Done(const std::string& aName, const uint8_t* aData = nullptr, int32_t aSize = 0) {
        Names.push_back(aName);
        Data.emplace_back(reinterpret_cast<const char*>(aData), size_t(aData ? aSize : 0));
    }
    // The reply to aId from a library thread, the main thread served meanwhile when aServe is set
    // (a reply that is dropped never needs it); what the ready routine raises comes back as text.
    std::string Reply(uint32_t aId, const std::string& aData, bool aServe = false) {
        std::string failure;
        std::atomic<bool> done{false};
        // A real second thread is needed, since the modules must cope with replies that do not
        // come in on the main thread. An exception leaving a std::thread ends the process, so it
        // is caught inside and turned into text.
        std::thread thread([&] {
            try {
                Ready(Context, aId, reinterpret_cast<const uint8_t*>(aData.data()), uint32_t(aData.size()));
            } catch (const std::exception& e) {
                failure = e.what();
            }
            // Set after the catch as well, so a ready routine that raises still ends the
            // ServeUntil loop below.
            done = true;
        });
        // Must come before join. A delivery that waits for the main thread would never finish if
        // this thread were already blocked in join. The join then makes failure readable without a
        // lock.
        if (aServe) ServeUntil([&] { return done.load(); });
        thread.join();
        return failure;
    }
    std::string ReplyServed(uint32_t aId, const std::string& aData) { return Reply(aId, aData, true); }
};

// Turns a recorded payload back into a list of numbers, so the tests compare values and not bytes.
// A payload that cannot be read fails the test but does not stop it.
foundation::TCardinalList Values(const std::string& aData) {
    foundation::TCardinalList list;
    EXPECT_TRUE(list.DeSerialize(aData));
    return list;
}

// Plain number arguments become part of the recorded name, such as "move 3 9 1", while serialized
// arguments go to Data. A test can therefore check either kind from the back of the two vectors.
class TFakeGroupManager final : public TFakeInterface<clientlib::IGlyphraneGroupManager> {
public:
    TCalls Calls;
    int32_t AddGroup(TDataReadyCallback c, void* u, const uint8_t* d, int32_t s) override {
        return Calls.Made("add", c, u, d, s);
    }
    int32_t DelGroup(TDataReadyCallback c, void* u, uint32_t aGroupId) override {
        return Calls.Made("del " + std::to_string(aGroupId), c, u);
    }
    int32_t ModGroup(TDataReadyCallback c, void* u, const uint8_t* d, int32_t s) override {
        return Calls.Made("mod", c, u, d, s);
    }
    int32_t MoveGroup(TDataReadyCallback c, void* u, uint32_t aSource, uint32_t aDest, uint8_t aOp) override {
        return Calls.Made("move " + std::to_string(aSource) + " " + std::to_string(aDest) + " " + std::to_string(aOp),
                          c, u);
    }
    int32_t AddToGroup(TDataReadyCallback c, void* u, const uint8_t* d, int32_t s) override {
        return Calls.Made("addto", c, u, d, s);
    }
    int32_t MovToGroup(TDataReadyCallback c, void* u, const uint8_t* d, int32_t s) override {
        return Calls.Made("movto", c, u, d, s);
    }
    int32_t DelFromGroup(TDataReadyCallback c, void* u, const uint8_t* d, int32_t s) override {
        return Calls.Made("delfrom", c, u, d, s);
    }
    int32_t RequestList(TDataReadyCallback c, void* u) override { return Calls.Made("list", c, u); }
};

// Stores one row count per delivery, so the length of Rows also shows how many replies got through
// to the receiver.
struct TGroupReceiver {
    std::vector<int> Rows;
    void Ready(TLettrixGroupManagerReadyParms& aParms, bool&) { Rows.push_back(aParms.DataSet()->RowCount()); }
};

TEST(GroupManagerModule, IdListsCarryTheirParametersAtTheEndAndTheCallersListIsGivenBack) {
    BecomeMainThread();
    TFakeClient client;
    TFakeGroupManager library;
    // The library has to be on offer before Load, which is where the module is given the client to
    // get it from.
    client.Offer(clientlib::kGroupManagerGuid, &library);
    TLettrixGroupManager module;
    module.Load(&client);
    TGroupReceiver receiver;
    auto callBack = TGroupManagerReadyCallBack::Of<&TGroupReceiver::Ready>(&receiver);

    foundation::TCardinalList ids;
    for (uint32_t i = 1; i <= 10; ++i)
        ids.push_back(100 + i);
    // A copy to compare against: ids is passed as a named list, and the module may append its
    // parameters to it while sending as long as it takes them off again.
    const foundation::TCardinalList original = ids;
    module.AddToGroup(7, ids, callBack);
    foundation::TCardinalList sent = Values(library.Calls.Data.back());
    // Ten ids and the group give eleven values. The check is fatal because back() on an empty list
    // is undefined.
    ASSERT_EQ(sent.size(), 11u);
    EXPECT_EQ(sent.back(), 7u);
    EXPECT_EQ(ids, original);

    module.MoveToGroup(3, 9, true, ids, callBack);
    sent = Values(library.Calls.Data.back());
    // The tail is the flag as 1 or 0, then source, then destination: true, 3 and 9 are sent as 1,
    // 3, 9. The ten font ids stand before them.
    EXPECT_EQ(std::vector<uint32_t>(sent.end() - 3, sent.end()), (std::vector<uint32_t>{1, 3, 9}));
    foundation::TCardinalList none;
    // With no ids the payload is the parameters alone, false and 4 as {0, 4}, and the empty list
    // comes back empty.
    module.DelFromGroup(4, false, none, callBack);
    EXPECT_EQ(Values(library.Calls.Data.back()), (foundation::TCardinalList{0, 4}));
    EXPECT_TRUE(none.empty());

    service::TGroupItem item;
    item.GroupID = 55;
    item.Name = "Scripts";
    // The item's own GroupID of 55 is overwritten with the parent 12, both in the caller's item
    // and in the bytes sent.
    module.AddGroup(12, item, callBack);
    EXPECT_EQ(item.GroupID, 12u) << "the service reads the parent from the item";
    service::TGroupItem read;
    read.DeSerialize(library.Calls.Data.back());
    EXPECT_EQ(read.GroupID, 12u);
    // This is the fifth request of the test, after add-to, move, delete-from and add, so last is 5
    // and ids 1 to 4 are still unanswered.
    const int32_t last = module.DelGroup(12, callBack);
    EXPECT_EQ(library.Calls.Names.back(), "del 12");

    // Every reply is a whole group list, handed over on the main thread.
    TGridWriter grid({"id", "name"}, 2);
    grid << int32_t(1) << "Root" << int32_t(12) << "Scripts";
    EXPECT_EQ(library.Calls.ReplyServed(uint32_t(last), grid.Bytes()), "");
    EXPECT_EQ(receiver.Rows, std::vector<int>{2});
    // An id that was never handed out raises in the library's thread, and Reply returns the
    // message. Nothing needs the main thread here, so it is not served.
    EXPECT_EQ(library.Calls.Reply(999, ""), "Group list ready that was not requested??");
    // Stop does not forget the four open requests. Their late replies are still matched and
    // removed from the count, but not passed on, which is why Rows keeps its single entry.
    module.Stop();
    EXPECT_EQ(module.PendingRequests(), 4);
    for (int32_t id = 1; id < last; ++id)
        library.Calls.Reply(uint32_t(id), "");
    EXPECT_EQ(module.PendingRequests(), 0);
    EXPECT_EQ(receiver.Rows.size(), 1u);
    module.Unload();
}

// ConvertToGroups is the one call here without a reply, so it goes through Done and uses no id.
class TFakeLibraryManager final : public TFakeInterface<clientlib::IGlyphraneLibraryManager> {
public:
    TCalls Calls;
    int32_t RequestList(TDataReadyCallback c, void* u) override { return Calls.Made("list", c, u); }
    int32_t AddEntry(TDataReadyCallback c, void* u, const uint8_t* d, int32_t s) override {
        return Calls.Made("add", c, u, d, s);
    }
    int32_t RemoveEntry(TDataReadyCallback c, void* u, int32_t aId) override {
        return Calls.Made("remove " + std::to_string(aId), c, u);
    }
    int32_t Refresh(TDataReadyCallback c, void* u, int32_t aId) override {
        return Calls.Made("refresh " + std::to_string(aId), c, u);
    }
    int32_t RefreshAll(TDataReadyCallback c, void* u) override { return Calls.Made("refreshall", c, u); }
    void ConvertToGroups(int32_t aId) override { Calls.Done("convert " + std::to_string(aId)); }
    int32_t ModifyEntry(TDataReadyCallback c, void* u, const uint8_t* d, int32_t s) override {
        return Calls.Made("modify", c, u, d, s);
    }
};

// Collects the flags inside the callback, so nothing from the reply has to be kept after it
// returns.
struct TLibraryReceiver {
    std::vector<uint16_t> Flags;
    void Ready(TLibraryManagerReadyParams& aParms, bool&) {
        for (const auto& entry : *aParms.ItemList())
            Flags.push_back(entry->Flags);
    }
};

TEST(LibraryManagerModule, EntriesTravelAsTheServiceReadsThemAndUnsupportedFoldersAreRefused) {
    BecomeMainThread();
    TFakeClient client;
    TFakeLibraryManager library;
    client.Offer(clientlib::kLibraryManagerGuid, &library);
    TLettrixLibraryManager module;
    module.Load(&client);
    std::vector<std::string> boxes;
    // The handler is shared by the whole process and this one refers to the local vector boxes, so
    // the previous handler has to be put back before the test ends.
    auto previous = SetErrorBoxHandler([&](const std::string& aText) { boxes.push_back(aText); });

    // An empty path is refused with a message box and, as the empty Names shows, before anything
    // is sent.
    module.AddFolder("");
    EXPECT_EQ(boxes, std::vector<std::string>{"The selected path is not located on a supported drive."});
    EXPECT_TRUE(library.Calls.Names.empty());

    module.AddFolder("/tmp");
    ASSERT_EQ(library.Calls.Names, std::vector<std::string>{"add"});
    foundation::TBinaryDeSerializer sent(library.Calls.Data.back());
    // The payload is a small table: 4 for the columns, 1 for the row, the four column names, then
    // one value per column. Values must be read in the order written, and Remaining at 0 proves
    // that nothing follows them.
    EXPECT_EQ(sent.ReadShortInt(), 4);
    EXPECT_EQ(sent.ReadShortInt(), 1);
    for (const char* column : {"id", "path", "flags", "interval"})
        EXPECT_EQ(sent.ReadString(), column);
    EXPECT_EQ(sent.ReadCardinal(), 0u);
    EXPECT_EQ(sent.ReadString(), "/tmp");
    EXPECT_EQ(sent.ReadCardinal(), 3u);
    EXPECT_EQ(sent.ReadCardinal(), 0u);
    EXPECT_EQ(sent.Remaining(), 0);
    EXPECT_EQ(module.PendingRequests(), 1);
    EXPECT_EQ(library.Calls.Reply(1, ""), "") << "an empty receiver drops the reply unseen";
    EXPECT_EQ(module.PendingRequests(), 0);

    // A list reply: a pending synchronisation (512) stays in the flags and goes back unchanged.
    TLibraryReceiver receiver;
    const int32_t id = module.RequestLibrary(TLibraryManagerReadyCallBack::Of<&TLibraryReceiver::Ready>(&receiver));
    TGridWriter grid({"id", "path", "flags", "cycle_id", "refreshed", "inserted", "modified", "provider", "interval",
                      "respath_id"},
                     1);
    // 0x203 is 512 plus 3, so the pending mark sits on top of the same 3 that AddFolder sent.
    grid << int32_t(4) << "/srv/fonts" << int32_t(0x203) << int32_t(0) << int32_t(1700000000) << int32_t(1)
         << int32_t(2) << int32_t(0) << int32_t(60) << int32_t(9);
    EXPECT_EQ(library.Calls.ReplyServed(uint32_t(id), grid.Bytes()), "");
    EXPECT_EQ(receiver.Flags, std::vector<uint16_t>{0x203});
    service::TVirtualResultSet set;
    ASSERT_TRUE(set.DeSerialize(grid.Bytes().data(), grid.Bytes().size()));
    service::TDBRow* row = nullptr;
    ASSERT_TRUE(set.FetchRow(row));
    // The column positions are looked up once from the result set, and the row is then read
    // through them.
    auto entry = TFontLibraryEntry::CreateFromRow(TLibraryListColumns(set), *row);
    EXPECT_EQ(entry->Refreshed, 1700000000u);
    EXPECT_EQ(entry->Interval, 60u);
    {
        // The list's columns are read by name: a reply whose refreshed and interval trade places
        // still gives each its own value.
        TGridWriter swapped({"id", "path", "flags", "cycle_id", "interval", "inserted", "modified",
                             "provider", "refreshed", "respath_id"},
                            1);
        swapped << int32_t(4) << "/srv/fonts" << int32_t(0x203) << int32_t(0) << int32_t(60) << int32_t(1)
                << int32_t(2) << int32_t(0) << int32_t(1700000000) << int32_t(9);
        service::TVirtualResultSet other;
        ASSERT_TRUE(other.DeSerialize(swapped.Bytes().data(), swapped.Bytes().size()));
        service::TDBRow* otherRow = nullptr;
        ASSERT_TRUE(other.FetchRow(otherRow));
        auto read = TFontLibraryEntry::CreateFromRow(TLibraryListColumns(other), *otherRow);
        EXPECT_EQ(read->Refreshed, 1700000000u);
        EXPECT_EQ(read->Interval, 60u);
    }
    // The callback is empty, as the caller may not want the reply. The payload has the same layout
    // as for AddFolder, so two counts and four names are skipped to reach the values.
    module.ModifyEntry(TLibraryManagerReadyCallBack(), *entry);
    foundation::TBinaryDeSerializer modified(library.Calls.Data.back());
    modified.ReadShortInt();
    modified.ReadShortInt();
    for (int i = 0; i < 4; ++i)
        modified.ReadString();
    EXPECT_EQ(modified.ReadCardinal(), 4u);
    EXPECT_EQ(modified.ReadString(), "/srv/fonts");
    EXPECT_EQ(modified.ReadCardinal(), 0x203u);

    // Refreshes get request ids; converting to groups records nothing.
    const int pending = module.PendingRequests();
    EXPECT_GT(module.RefreshAll(TLibraryManagerReadyCallBack::Of<&TLibraryReceiver::Ready>(&receiver)), id);
    EXPECT_GT(module.Refresh(TLibraryManagerReadyCallBack::Of<&TLibraryReceiver::Ready>(&receiver), *entry), id);
    module.ConvertToGroups(*entry);
    EXPECT_EQ(library.Calls.Names.back(), "convert 4");
    EXPECT_EQ(module.PendingRequests(), pending + 2);
    SetErrorBoxHandler(previous);
    module.Unload();
}

// ---- Tags ----

TTagList& Fill(TTagList& aList, std::initializer_list<std::tuple<int32_t, const char*, int32_t, TTagState>> aRows) {
    for (const auto& [id, name, count, state] : aRows)
        aList.ForceEntry(id, name, count)->State = state;
    return aList;
}

// Reads names by index, so a comparison checks order and content at once.
std::vector<std::string> Shown(const TTagList& aList) {
    std::vector<std::string> names;
    for (int i = 0; i < aList.Count(); ++i)
        names.push_back(aList.GetItem(i)->Name);
    return names;
}

TEST(TagList, SortOrdersAndStateStrings) {
    TTagList list;
    Fill(list, {{1, "Three", 3, tsNormal}, {2, "Beta", 5, tsNormal}, {3, "Alpha", 5, tsNormal},
                {4, "None", -1, tsNormal}});
    // Orders used here: 2 is by count, 1 by name, and 0, further down, by state. A count of -1
    // means no count and comes first, although it is the smallest number in a largest-first order.
    list.Resort(2, true);
    EXPECT_EQ(Shown(list), (std::vector<std::string>{"None", "Alpha", "Beta", "Three"}))
        << "largest counts first, equal counts by name, no count before them";
    list.Resort(1, false);
    EXPECT_EQ(Shown(list), (std::vector<std::string>{"Alpha", "Beta", "None", "Three"}));
    // Four entries make 3 the last valid index; one past it raises instead of returning null.
    EXPECT_THROW(list.GetItem(4), foundation::Exception);

    TTagList states;
    Fill(states, {{1, "Serif", 0, tsIncluded}, {2, "Sans", 0, tsNormal}, {3, "Script", 0, tsExcluded}});
    // In the combined text an excluded tag is marked with an asterisk and a normal one is left
    // out. Asking for a single state drops the mark, since it would tell the reader nothing.
    EXPECT_EQ(states.GetTagsStateString(), "Serif, *Script");
    EXPECT_EQ(states.GetTagsStateString(tsExcluded), "Script");
    // Included tags come first, then excluded, then normal ones.
    states.Resort(0, false);
    EXPECT_EQ(Shown(states), (std::vector<std::string>{"Serif", "Script", "Sans"}));
    // StoreStates has to run before ClearStates, or RestoreStates would have nothing to bring
    // back.
    states.StoreStates();
    states.ClearStates();
    EXPECT_FALSE(states.HasStateItems());
    states.RestoreStates();
    EXPECT_EQ(states.GetTagsStateString(), "Serif, *Script");

    std::string text;
    // The names follow the order of the ids asked for, not of the list. Id 9 is unknown and
    // skipped, and the result is still true because others were found.
    EXPECT_TRUE(states.GetStringFromTagIds({3, 9, 1}, text));
    EXPECT_EQ(text, "Script, Serif");
}

TEST(TagList, PanelListsMirrorTheCacheKeepingTheirStatesAndOrder) {
    TTagList cache, panel;
    Fill(cache, {{1, "Bold", 4, tsNormal}, {2, "Light", 2, tsNormal}, {3, "Wide", 1, tsNormal}});
    Fill(panel, {{3, "Wide", 0, tsIncluded}, {1, "Old name", 0, tsNormal}, {8, "Gone", 0, tsNormal}});
    // Entries are matched by id, so "Old name" with id 1 becomes "Bold". Id 8 is not in the cache
    // and is just marked: it keeps its index until the full update.
    cache.UpdateItems(panel);
    EXPECT_EQ(panel.GetItem(1)->Name, "Bold");
    EXPECT_TRUE(panel.GetItem(2)->Delete);
    // The full update also drops what the cache lacks and appends what the panel lacks: "Gone"
    // goes, "Light" is added last, and "Wide" stays first and included.
    cache.UpdateItemsFull(panel);
    EXPECT_EQ(Shown(panel), (std::vector<std::string>{"Wide", "Bold", "Light"}));
    EXPECT_EQ(panel.GetItem(0)->State, tsIncluded);
}

// Rating, noting, tagging of fonts, export and import go through Done and return nothing. The tag
// list requests and edits go through Made, since the library answers them.
class TFakeUserData final : public TFakeInterface<clientlib::IGlyphraneUserDataManager> {
public:
    TCalls Calls;
    void NoteFonts(const uint8_t* b, int32_t s) override { Calls.Done("note", b, s); }
    void RateFont(uint32_t f, uint32_t r) override { Calls.Done("rate " + std::to_string(f) + " " + std::to_string(r)); }
    void RateFonts(const uint8_t* b, int32_t s) override { Calls.Done("rates", b, s); }
    void RandomRatings() override { Calls.Done("random"); }
    void TagFontsSetByName(const uint8_t* b, int32_t s) override { Calls.Done("setbyname", b, s); }
    void TagFontsAddByName(const uint8_t* b, int32_t s) override { Calls.Done("addbyname", b, s); }
    void TagFontsDelByName(const uint8_t* b, int32_t s) override { Calls.Done("delbyname", b, s); }
    int32_t RequestTagList(TDataReadyCallback c, void* u) override { return Calls.Made("used", c, u); }
    int32_t RequestFullTagList(TDataReadyCallback c, void* u) override { return Calls.Made("full", c, u); }
    int32_t TagDelete(TDataReadyCallback c, void* u, const uint8_t* d, int32_t s) override {
        return Calls.Made("delete", c, u, d, s);
    }
    int32_t TagRename(TDataReadyCallback c, void* u, const uint8_t* d, int32_t s) override {
        return Calls.Made("rename", c, u, d, s);
    }
    int32_t TagCleanUnused(TDataReadyCallback c, void* u) override { return Calls.Made("clean", c, u); }
    int32_t TagAddNew(TDataReadyCallback c, void* u, const uint8_t* d, int32_t s) override {
        return Calls.Made("addnew", c, u, d, s);
    }
    int32_t TagMerge(TDataReadyCallback c, void* u, const uint8_t* d, int32_t s) override {
        return Calls.Made("merge", c, u, d, s);
    }
    void TagFontsSet(const uint8_t* b, int32_t s) override { Calls.Done("set", b, s); }
    void TagFontsAdd(const uint8_t* b, int32_t s) override { Calls.Done("addids", b, s); }
    void TagFontsDel(const uint8_t* b, int32_t s) override { Calls.Done("delids", b, s); }
    void DataExport(const uint8_t* b, int32_t s) override { Calls.Done("export", b, s); }
    void DataImport(const uint8_t* b, int32_t s) override { Calls.Done("import", b, s); }
};

// Builds the reply shared by the tag requests: one row of id, name and count per tag.
std::string TagGrid(std::initializer_list<std::tuple<int32_t, const char*, int32_t>> aRows) {
    TGridWriter grid({"id", "name", "count"}, uint32_t(aRows.size()));
    for (const auto& [id, name, count] : aRows)
        grid << id << name << count;
    return grid.Bytes();
}

class TagManagerModule : public ::testing::Test {
protected:
    // Start already sends a request, so the library must be offered and the module loaded before
    // it. That request takes id 1 in every test of this fixture.
    void SetUp() override {
        BecomeMainThread();
        fClient.Offer(clientlib::kUserDataManagerGuid, &fLibrary);
        fModule.Load(&fClient);
        fModule.Start();
        fPrevious = SetErrorBoxHandler([this](const std::string& aText) { fBoxes.push_back(aText); });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is replaced before the fixture is destroyed.
        SetErrorBoxHandler(fPrevious);
        fModule.Stop();
        fModule.Unload();
    }
public:
    // Public because the tests are derived classes: C++ lets them form &TagManagerModule::Changed
    // for a non-static member only if it is not protected.
    void Changed(TLettrixTagManager*) { ++fChanged; }

protected:
    TFakeClient fClient;
    TFakeUserData fLibrary;
    // Declared before fModule, which takes its address. Members are destroyed in reverse order, so
    // the notifier and the fake library outlive the module.
    TLettrixChangeNotifier fNotifier;
    TLettrixTagManager fModule{&fNotifier};
    TErrorBoxHandler fPrevious;
    std::vector<std::string> fBoxes;
    int fChanged = 0;
};

TEST_F(TagManagerModule, EveryTagListReplyRefreshesTheCacheInPlace) {
    ASSERT_EQ(fLibrary.Calls.Names, std::vector<std::string>{"full"}) << "Start asks for the tag list";
    EXPECT_FALSE(fModule.TagsReady());
    fModule.AddChangeNotifier(TTagManagerChangedEvent::Of<&TagManagerModule::Changed>(this));
    EXPECT_EQ(fLibrary.Calls.ReplyServed(1, TagGrid({{1, "Bold", 3}, {2, "Serif", 1}, {3, "Script", 0}})), "");
    EXPECT_TRUE(fModule.TagsReady());
    EXPECT_EQ(fChanged, 1);
    // Marked in the cache itself, so the check after the next reply shows that the entry was
    // updated and not replaced.
    fModule.TagList().GetItemByTagId(2)->State = tsIncluded;

    fModule.TagRename(2, "Serifs");
    foundation::TBinaryDeSerializer rename(fLibrary.Calls.Data.back());
    EXPECT_EQ(rename.ReadCardinal(), 2u);
    EXPECT_EQ(rename.ReadString(), "Serifs");
    // The rename is answered with a whole list. Id 1 is missing and is removed, id 2 takes its new
    // name in place, and id 4 is appended.
    EXPECT_EQ(fLibrary.Calls.ReplyServed(2, TagGrid({{2, "Serifs", 1}, {3, "Script", 0}, {4, "New", 0}})), "");
    EXPECT_EQ(Shown(fModule.TagList()), (std::vector<std::string>{"Serifs", "Script", "New"}));
    EXPECT_EQ(fModule.TagList().GetItemByTagId(2)->State, tsIncluded) << "a renamed tag keeps its place and state";
    EXPECT_EQ(fChanged, 2);

    TTagList used;
    // "Used" means a count above zero: "Serifs" has 1, while "Script" and "New" have 0 and are
    // left out.
    fModule.GetTagListUsed(used);
    EXPECT_EQ(Shown(used), std::vector<std::string>{"Serifs"});

    std::string tags = "7,3";
    foundation::TCardinalList ids;
    // The text is replaced by names while the ids go to the list. Id 7 has no tag, so it is
    // missing from the text but kept in ids.
    EXPECT_TRUE(fModule.IdsToStrings(tags, ids));
    EXPECT_EQ(tags, "Script");
    EXPECT_EQ(ids, (foundation::TCardinalList{7, 3}));
    fModule.RemoveChangeNotifier(TTagManagerChangedEvent::Of<&TagManagerModule::Changed>(this));
}

TEST_F(TagManagerModule, NamesAreCheckedWithTheUsersMessages) {
    // The cache must hold "Bold" before the names are tried, or the check for duplicates would
    // have nothing to find.
    fLibrary.Calls.ReplyServed(1, TagGrid({{1, "Bold", 3}}));
    // Blanks alone count as empty, and leading blanks do not hide a "-". The comma is refused
    // because it separates tags in lists such as "Serif, Display". Duplicates are found regardless
    // of case.
    const std::pair<const char*, const char*> refused[] = {
        {"  ", "An empty tag name is not allowed."},
        {" -a", "A tag may not start with a \"-\"."},
        {"a,b", "\"a,b\" is not a valid tag name."},
        {"bOLD", "\"bOLD\" already exists, please choose a different name."},
    };
    for (const auto& [name, message] : refused) {
        // Cleared per name, so the comparison also proves that a refused name shows exactly one
        // message.
        fBoxes.clear();
        EXPECT_FALSE(fModule.TagIsValid(name)) << name;
        EXPECT_EQ(fBoxes, std::vector<std::string>{message});
    }
    fBoxes.clear();
    EXPECT_TRUE(fModule.TagIsValid("Bolder"));
    EXPECT_TRUE(fBoxes.empty());
}

TEST_F(TagManagerModule, WritesSendTheirPayloadsAndGiveTheCallersListBack) {
    foundation::TCardinalList fonts{5, 6, 7};
    // The rating travels as the last value after the font ids, and the caller's list is back to
    // three entries afterwards.
    fModule.RateFonts(fonts, 80);
    EXPECT_EQ(Values(fLibrary.Calls.Data.back()), (foundation::TCardinalList{5, 6, 7, 80}));
    EXPECT_EQ(fonts.size(), 3u);
    fModule.TagFontsAdd(fonts, "Serif, Display");
    service::TFontTagData tagData;
    tagData.DeSerialize(fLibrary.Calls.Data.back());
    EXPECT_EQ(tagData.Tags, "Serif, Display");
    EXPECT_EQ(tagData.FontIds, fonts);
    fModule.TagFontsDel(fonts, foundation::TCardinalList{1, 2});
    service::TFontTagDataById byId;
    byId.DeSerialize(fLibrary.Calls.Data.back());
    EXPECT_EQ(byId.TagIds, (foundation::TCardinalList{1, 2}));
    EXPECT_EQ(fLibrary.Calls.Names.back(), "delids");

    // A tag change notice asks for the list again; another kind of user data change does not.
    const size_t before = fLibrary.Calls.Names.size();
    service::TChangeNotificationList changes;
    // A rating change does not touch the tag list, so the number of recorded calls must stay the
    // same.
    changes.Add(5).SetRating(3);
    TLettrixChangeNotifier::OnUserDataChanged(&fNotifier, reinterpret_cast<const uint8_t*>(changes.Serialize().data()),
                                              uint32_t(changes.Serialize().size()));
    EXPECT_EQ(fLibrary.Calls.Names.size(), before);
    changes.Clear();
    changes.Add(5).SetTags("1");
    const std::string bytes = changes.Serialize();
    TLettrixChangeNotifier::OnUserDataChanged(&fNotifier, reinterpret_cast<const uint8_t*>(bytes.data()),
                                              uint32_t(bytes.size()));
    // The list is requested again even though the request made by Start has not been answered in
    // this test.
    EXPECT_EQ(fLibrary.Calls.Names.back(), "full");
}

// ---- Summaries and preview lines ----

class TFakeSummaries final : public TFakeInterface<clientlib::IGlyphraneSummaryGenerator> {
public:
    TCalls Calls;
    int32_t RequestSummaries(TDataReadyCallback c, uint16_t aBlocks, void* u, const uint8_t* d,
                             uint32_t s) override {
        return Calls.Made("summaries " + std::to_string(aBlocks), c, u, d, int32_t(s));
    }
};

// Accept decides who owns the summaries after the callback. Raise is tested first, so a failing
// receiver throws before it has accepted anything.
struct TSummaryReceiver {
    bool Accept = false, Raise = false;
    std::vector<service::TFontSummary*> Kept;
    void Ready(TSummaryGeneratorReadyParams& aParms, bool& aAccepted) {
        if (Raise) throw foundation::Exception("panel closed");
        aAccepted = Accept;
        if (Accept) Kept.assign(aParms.Summaries().begin(), aParms.Summaries().end());
    }
};

TEST(SummaryGeneratorModule, RequestsRepliesAndReceiversThatFail) {
    BecomeMainThread();
    TFakeClient client;
    TFakeSummaries library;
    client.Offer(clientlib::kSummaryGeneratorGuid, &library);
    TLettrixSummaryGenerator module;
    module.Load(&client);
    TSummaryReceiver receiver;
    auto callBack = TSummaryGeneratorReadyCallback::Of<&TSummaryReceiver::Ready>(&receiver);

    // With no font ids there is nothing to ask for: the result is -1 and the library is not
    // called. A single font id of 0 is treated as a caller's error and raises.
    EXPECT_EQ(module.RequestSummaries({}, 511, callBack), -1);
    EXPECT_TRUE(library.Calls.Names.empty());
    try {
        module.RequestSummary(0, 511, callBack);
        FAIL();
    } catch (const ELettrixExampleException& e) {
        EXPECT_EQ(e.Message(), "TLettrixSummaryGenerator.RequestSummary aFontId = 0");
    }

    service::TFontSummary one, two;
    one.FontId = 7;
    two.FontId = 8;
    service::TFontSummaryList sent;
    sent.push_back(&one);
    sent.push_back(&two);
    // Serialized to a string of its own, so the module builds new summaries from it and the two
    // local ones are never handed to the receiver.
    const std::string reply = sent.Serialize();
    receiver.Accept = true;
    const int32_t first = module.RequestSummaries({7, 8}, 511, callBack);
    EXPECT_EQ(library.Calls.Names.back(), "summaries 511");
    EXPECT_EQ(Values(library.Calls.Data.back()), (foundation::TCardinalList{7, 8}));
    EXPECT_EQ(library.Calls.ReplyServed(uint32_t(first), reply), "");
    ASSERT_EQ(receiver.Kept.size(), 2u);
    EXPECT_EQ(receiver.Kept[1]->FontId, 8) << "accepted summaries outlive the reply";
    // By accepting, the receiver took over the objects, so it has to delete them.
    for (auto* summary : receiver.Kept)
        delete summary;

    // The receiver's failure is stored for the next error report; it never reaches the library.
    receiver.Raise = true;
    const int32_t second = module.RequestSummary(7, 1, callBack);
    EXPECT_EQ(library.Calls.ReplyServed(uint32_t(second), reply), "");
    // The request is taken off the count even though its receiver failed, so a failure leaves
    // nothing pending.
    EXPECT_EQ(module.PendingRequests(), 0);
    module.Unload();
}

TEST(PreviewList, StoredFormDefaultsAndTheChosenLine) {
    TPreviewList list;
    // No stored data at all is not an error: it gives the six default lines with the first one
    // chosen.
    list.DeSerialize(std::string());
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.ItemIndex(), 0);
    EXPECT_EQ(list.CurrentTitle(), "Font name");
    EXPECT_EQ(list.CurrentText(), "{Font_Name}");
    EXPECT_EQ(list[5].Text(), "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz");

    list.Add(std::make_unique<TPreviewObject>("Long", std::string(3000, 'x')));
    // A longer text is cut to 2048 characters when it is added, not refused.
    EXPECT_EQ(list[6].Text().size(), 2048u);
    list.SetItemIndex(6);
    list.MoveEx(6, 1);
    EXPECT_EQ(list.ItemIndex(), 1) << "the chosen line's index follows it";
    TPreviewList copy;
    // Serialize2 and DeSerialize2 are a matching pair. The copy is compared through Serialize,
    // which covers more than the title checked after it.
    copy.DeSerialize2(list.Serialize2());
    EXPECT_EQ(copy.Serialize(), list.Serialize());
    EXPECT_EQ(copy.CurrentTitle(), "Long");

    // Seven lines make 0 to 6 valid, so 7 is the first index too high. Whatever lies outside
    // becomes -1, the value for no chosen line.
    for (int32_t bad : {-2, 7}) {
        copy.SetItemIndex(bad);
        EXPECT_EQ(copy.ItemIndex(), -1) << bad;
    }
    // No line is chosen at this point, so the title is kept as free text of its own, and setting
    // -1 again does not clear it.
    copy.SetCurrentTitle("Typed");
    copy.SetItemIndex(-1);
    EXPECT_EQ(copy.CurrentTitle(), "Typed");

    // Another version gives an empty list; an index past the lines is dropped, the texts kept.
    foundation::TBinarySerializer v3;
    // A version that can be read but is not known empties the list, unlike damaged data, which
    // brings back the defaults.
    v3.Write(int32_t(3));
    copy.DeSerialize(v3.AsRawByteString());
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.ItemIndex(), -1);
    foundation::TBinarySerializer past;
    past.Write(int32_t(2));
    past.Write(int32_t(0));
    past.Write(int32_t(1));
    past.WriteString("A");
    past.WriteString("a");
    // The chosen index, stored after the lines. With the single line "A" only 0 would be valid, so
    // 1 is read as -1, and reading goes on to the two texts behind it.
    past.Write(int32_t(1));
    past.WriteString("typed text");
    past.WriteString("typed title");
    copy.DeSerialize(past.AsRawByteString());
    EXPECT_EQ(copy.ItemIndex(), -1);
    EXPECT_EQ(copy.CurrentText(), "typed text");
    // The length is given because the data contains a zero byte, at which a plain literal would
    // end. Three bytes are too few even for the leading 32-bit number.
    copy.DeSerialize(std::string("\x69\x02\x00", 3));
    EXPECT_EQ(copy.Count(), 6) << "damaged data gives the defaults";
}

} // namespace
