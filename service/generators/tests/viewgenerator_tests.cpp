#include "service/generators/viewgenerator.h"
#include "service/generators/viewgeneratorjob.h"

#include "service/db/dbmgr.h"
#include "service/db/gridcursor.h"
#include "service/db/mrewsync.h"
#include "service/db/serialization.h"
#include "service/generators/tests/catalogue.h"
#include "service/payloads/viewcolumns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using namespace service;
using namespace service::testing;

namespace {

// Collects the requests whose callback ran.
class TAnswers {
public:
    TViewGeneratorRequest* NewRequest() {
        return new TViewGeneratorRequest([this](TViewGeneratorRequest* aRequest) {
            std::lock_guard<std::mutex> guard(fLock);
            aRequest->_AddRef();
            fDone.push_back(aRequest);
            fCond.notify_all();
        });
    }
    ~TAnswers() {
        for (TViewGeneratorRequest* request : fDone)
            request->_Release();
    }
    // Waits until aCount callbacks ran; the last of them.
    TViewGeneratorRequest* Wait(size_t aCount = 1) {
        std::unique_lock<std::mutex> lock(fLock);
        fCond.wait_for(lock, std::chrono::seconds(10), [&] { return fDone.size() >= aCount; });
        return fDone.size() >= aCount ? fDone[aCount - 1] : nullptr;
    }
    std::vector<TViewGeneratorRequest*> Done() {
        std::lock_guard<std::mutex> guard(fLock);
        return fDone;
    }

private:
    std::mutex fLock;
    std::condition_variable fCond;
    std::vector<TViewGeneratorRequest*> fDone;
};

std::set<int> Ids(TDBResultSet& aSet) {
    std::set<int> ids;
    aSet.Rewind();
    TDBRow* row;
    while (aSet.FetchRow(row))
        ids.insert(row->GetFieldByIndex(0)->GetAsInteger());
    aSet.Rewind();
    return ids;
}

class ViewGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TViewGenerator>();
        std::string error;
        ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;
        fSerif = AddFixtureFont(fHost, {"Alpha Serif", "Alpha", "Regular", 400, {"Serif"}, "note"});
        fScript = AddFixtureFont(fHost, {"Beta Script", "Beta", "Bold", 700, {"Script"}, ""});
        ASSERT_TRUE(fHost.Start(&error)) << error;
    }
    void TearDown() override { TViewGeneratorCompileJob::SetNameRandom({}); }
    TViewGenerator& Generator() { return fHost.Module<TViewGenerator>(); }
    TViewGeneratorRequest* Compile(const std::string& aSource, size_t aAnswer) {
        TViewGeneratorRequest* request = fAnswers.NewRequest();
        Generator().GetCompileView(request, aSource);
        request->_Release();
        return fAnswers.Wait(aAnswer);
    }
    std::string ViewsScalar(const std::string& aSQL) {
        auto conn = TViewDBMgr::NewConnection("test");
        std::unique_ptr<TDBResultSet> rows = conn->NewResultSet();
        EXPECT_TRUE(conn->Query(std::string_view(aSQL), rows.get())) << conn->GetLastError();
        TDBRow* row;
        std::string value = rows->FetchRow(row) ? row->GetFieldByIndex(0)->GetAsWideString() : "";
        rows.reset();
        conn->Disconnect();
        return value;
    }

    // What a job writes to the views while its reply goes out is written once a later request that
    // reads them is answered.
    void WaitForViewWrites() {
        TViewGeneratorRequest* request = fAnswers.NewRequest();
        Generator().GetViewList(request, 2);
        request->_Release();
        ASSERT_NE(fAnswers.Wait(++fAnswered), nullptr);
    }
    // The fonts of view source aSource compiled, once what the job writes to the views is written.
    std::set<int> CompiledIds(const std::string& aSource) {
        TViewGeneratorRequest* done = Compile(aSource, ++fAnswered);
        EXPECT_TRUE(done && done->Result());
        WaitForViewWrites();
        return done && done->StaticSet() ? Ids(*done->StaticSet()) : std::set<int>{};
    }
    // One view named "Toggle" compiled to its light and its heavy fonts in turn.
    static constexpr const char* kLightToggle = "[ident]\ndispname=Toggle\n[fields]\nweight=500\nweightop=below\n";
    static constexpr const char* kHeavyToggle = "[ident]\ndispname=Toggle\n[fields]\nweight=500\nweightop=above\n";
    // The three sets as they cross the pipe of the compiled view of every font (or of view aName),
    // opened with grids as the desktop program asks for "All Fonts", or with sets, which are read
    // afresh every time.
    std::vector<std::string> OpenEveryFont(bool aGrids, const std::string& aName = "");
    // View aName opened with sets and then with grids (answers aAnswered + 1 and + 2), each answer
    // looked at by aCheck: both forms must cross the pipe with the same bytes. aGridWire gets the
    // grids' form.
    void ExpectSetsAndGridsAlike(const std::string& aName, size_t& aAnswered,
                                 const std::function<void(TViewGeneratorRequest&)>& aCheck,
                                 std::vector<std::string>& aGridWire);

    TTestServiceHost fHost;
    TAnswers fAnswers;
    size_t fAnswered = 0;
    int fSerif = 0, fScript = 0;
};

} // namespace

TEST_F(ViewGeneratorTest, CompileSavesTheViewAndAnswersWithItsThreeSets) {
    // A font without user data and with an unknown foundry still belongs to the view.
    fHost.Exec("DELETE FROM fonts_userdata WHERE font_id = " + std::to_string(fScript));
    fHost.Exec("UPDATE fonts_data SET foundry_id = 99 WHERE font_id = " + std::to_string(fScript));
    TViewGeneratorRequest* done =
        Compile("[ident]\ndispname=My Serif View\n[fields]\nweight=0\nweightop=above\n", 1);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->Result());
    ASSERT_TRUE(done->StaticSet() && done->DynamicSet() && done->TagSet());
    EXPECT_EQ(done->StaticSet()->ColumnCount(), 26);
    EXPECT_EQ(done->DynamicSet()->ColumnCount(), 11);
    EXPECT_EQ(Ids(*done->StaticSet()), (std::set<int>{fSerif, fScript}));
    EXPECT_EQ(Ids(*done->DynamicSet()), (std::set<int>{fSerif, fScript}));
    EXPECT_EQ(done->TagSet()->RowCount(), 2);
    TDBRow* row;
    while (done->DynamicSet()->FetchRow(row)) {
        if (row->GetFieldByIndex(ViewColumn(kFontInfoColumns, "font_id"))->GetAsInteger() != fScript)
            continue;
        EXPECT_EQ(row->GetFieldByIndex(ViewColumn(kFontInfoColumns, "foundry"))->GetAsWideString(), "--");
        EXPECT_EQ(row->GetFieldByIndex(ViewColumn(kFontInfoColumns, "rating"))->GetAsInteger(), 0);
        EXPECT_EQ(row->GetFieldByIndex(ViewColumn(kFontInfoColumns, "grouped"))->GetAsWideString(), "N");
        EXPECT_EQ(row->GetFieldByIndex(ViewColumn(kFontInfoColumns, "comment"))->GetAsWideString(), "");
    }
    const std::string id = ViewsScalar("SELECT id FROM views WHERE displayname = 'My Serif View'");
    char table[16];
    std::snprintf(table, sizeof table, "view%.3d", std::stoi(id));
    EXPECT_EQ(ViewsScalar("SELECT tablename || valid || created || type FROM views WHERE id = " + id),
              std::string(table) + "YYU");
    EXPECT_EQ(ViewsScalar("SELECT substr(name, 1, 13) FROM views WHERE id = " + id), "my_serif_view");
    EXPECT_EQ(ViewsScalar(std::string("SELECT COUNT(*) FROM ") + table), "2");

    // Saving the same display name again keeps the view's id and name.
    done = Compile("[ident]\ndispname=My Serif View\n[fields]\nweight=500\nweightop=above\n", 2);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(Ids(*done->StaticSet()), std::set<int>{fScript});
    EXPECT_EQ(ViewsScalar("SELECT COUNT(*) || '/' || MAX(id) FROM views WHERE displayname = 'My Serif View'"),
              "1/" + id);
}

// The font list reads each value at the place its name has in the declared columns: the sets'
// columns must carry those names in that order, whichever way the view is read.
TEST_F(ViewGeneratorTest, BothSetsGiveTheDeclaredColumnsInTheirOrder) {
    // A set's column names, or those at the head of the grid the job wrote in its place.
    auto names = [](std::unique_ptr<TDBResultSet>& aSet, TViewGrid& aGrid) {
        std::vector<std::string> out;
        if (aGrid.Present) {
            const std::string bytes = aGrid.Joined();
            TGridCursor cursor(bytes.data(), bytes.size());
            const int32_t columns = cursor.ReadInteger();
            cursor.ReadCardinal();
            for (int32_t i = 0; i < columns; ++i)
                out.push_back(cursor.ReadString());
        } else if (aSet) {
            for (int i = 0; i < aSet->ColumnCount(); ++i)
                out.push_back(aSet->GetColumnName(i));
        }
        return out;
    };
    std::vector<std::string> staticNames, infoNames;
    for (const TViewColumn& column : kFontDataColumns)
        staticNames.push_back(column.Name);
    for (const TViewColumn& column : kFontInfoColumns)
        infoNames.push_back(column.Name);
    for (bool grids : {false, true}) {
        SCOPED_TRACE(grids ? "grids" : "sets");
        TViewGeneratorRequest* request = fAnswers.NewRequest();
        request->SetWantGrids(grids);
        Generator().GetCompileView(request, "[ident]\ndispname=Every Font\n[fields]\n");
        request->_Release();
        TViewGeneratorRequest* done = fAnswers.Wait(++fAnswered);
        ASSERT_TRUE(done && done->Result());
        EXPECT_EQ(names(done->StaticSet(), done->StaticGrid()), staticNames);
        EXPECT_EQ(names(done->DynamicSet(), done->DynamicGrid()), infoNames);
    }
}

TEST_F(ViewGeneratorTest, NewViewNamesAreUniqueEvenWhenTheRandomDigitsRepeat) {
    int calls = 0;
    TViewGeneratorCompileJob::SetNameRandom([&calls] { return ++calls < 3 ? 0xAB : 0xCD; });
    ASSERT_NE(Compile("[ident]\ndispname=Same\n[fields]\n", 1), nullptr);
    ASSERT_NE(Compile("[ident]\ndispname=same\n[fields]\n", 2), nullptr);
    EXPECT_EQ(
        ViewsScalar(
            "SELECT group_concat(name, ',') FROM (SELECT name FROM views WHERE type = 'U' ORDER BY id)"),
        "same00AB,same00CD");
}

TEST_F(ViewGeneratorTest, AFailedCompileAndAnUnknownViewAnswerAsTheyShould) {
    TViewGeneratorRequest* request = fAnswers.NewRequest();
    Generator().GetCompileView(request, "[fields]\nfamily=x\nfamilyop=contains\n");
    request->_Release();
    request = fAnswers.NewRequest();
    Generator().GetNamedView(request, "no such view");
    request->_Release();
    TViewGeneratorRequest* done = fAnswers.Wait(1);
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->Result());
    EXPECT_EQ(done->StaticSet()->RowCount(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fAnswers.Done().size(), 1u); // the failed compile gets no answer
}

TEST_F(ViewGeneratorTest, SystemViewGetsItsResultTableOnFirstOpen) {
    TViewGeneratorRequest* request = fAnswers.NewRequest();
    Generator().GetNamedView(request, "%untagged%");
    request->_Release();
    TViewGeneratorRequest* done = fAnswers.Wait(1);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->Result());
    EXPECT_EQ(done->StaticSet()->RowCount(), 0);
    EXPECT_EQ(ViewsScalar("SELECT printf('view%03d', id) = tablename AND valid = 'Y' FROM views WHERE name = "
                          "'%untagged%'"),
              "1");
}

TEST_F(ViewGeneratorTest, AViewWhoseStatementFailsKeepsTheTableItHad) {
    ASSERT_NE(Compile("[ident]\ndispname=Every Font\n[fields]\n", 1), nullptr);
    const std::string table = ViewsScalar("SELECT tablename FROM views WHERE displayname = 'Every Font'");
    ASSERT_EQ(ViewsScalar("SELECT count(*) FROM " + table), "2");
    ViewsScalar("UPDATE views SET query = 'SELECT no_such_column AS font_id FROM fonts' WHERE displayname = "
                "'Every Font'");
    std::atomic<bool> dropped{false};
    TViewGeneratorRequest* request = fAnswers.NewRequest();
    request->SetOnDropped([&](TViewGeneratorRequest*) { dropped = true; });
    Generator().GetNamedView(request, ViewsScalar("SELECT name FROM views WHERE displayname = 'Every Font'"));
    request->_Release();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!dropped && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(ViewsScalar("SELECT count(*) FROM " + table), "2");
}

TEST_F(ViewGeneratorTest, ActiveViewAddsTheUnknownSessionFonts) {
    fHost.Exec("UPDATE fonts SET loaded = 'Y' WHERE id = " + std::to_string(fSerif));
    for (const char* name : {"Ghost One", "Ghost Two"})
        fHost.Exec(
            std::string(
                "INSERT INTO active_unknown (fullfontname, signature, family_id, family, style, italic, "
                "symbol, monospaced, weight, fonttype, wintype) VALUES ('") +
            name + "', 0, 1, 'Alpha', 'Regular', 'N', 'N', 'N', 400, 1, 0)");
    TViewGeneratorRequest* request = fAnswers.NewRequest();
    Generator().GetActiveView(request);
    request->_Release();
    TViewGeneratorRequest* done = fAnswers.Wait(1);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->StaticSet()->RowCount(), 3);
    EXPECT_EQ(done->DynamicSet()->RowCount(), 3);
    EXPECT_EQ(Ids(*done->StaticSet()), (std::set<int>{-1, fSerif}));
    EXPECT_EQ(Ids(*done->TagSet()).size(), 1u);
}

TEST_F(ViewGeneratorTest, RecursiveGroupViewListsAFontOnce) {
    fHost.Exec("INSERT INTO groups (id, tree_l, tree_r, name, parent_id) VALUES (10, 2, 5, 'Outer', 0)");
    fHost.Exec("INSERT INTO groups (id, tree_l, tree_r, name, parent_id) VALUES (11, 3, 4, 'Inner', 10)");
    for (const char* pair : {"10, ", "11, "})
        fHost.Exec(std::string("INSERT INTO groups_fonts (group_id, font_id) VALUES (") + pair +
                   std::to_string(fSerif) + ")");
    fHost.Exec("INSERT INTO groups_fonts (group_id, font_id) VALUES (11, " + std::to_string(fScript) + ")");
    for (bool recursive : {true, false}) {
        TViewGeneratorRequest* request = fAnswers.NewRequest();
        Generator().GetGroupView(request, 10, recursive);
        request->_Release();
    }
    TViewGeneratorRequest* first = fAnswers.Wait(1);
    TViewGeneratorRequest* second = fAnswers.Wait(2);
    ASSERT_TRUE(first && second);
    std::multiset<size_t> sizes{first->StaticSet()->RowCount() + 0u, second->StaticSet()->RowCount() + 0u};
    EXPECT_EQ(sizes, (std::multiset<size_t>{1, 2}));
}

TEST_F(ViewGeneratorTest, DeleteAndRenameAnswerWithTheUserViews) {
    ASSERT_NE(Compile("[ident]\ndispname=First\n[fields]\n", 1), nullptr);
    const std::string name = ViewsScalar("SELECT name FROM views WHERE displayname = 'First'");
    TViewGeneratorRequest* request = fAnswers.NewRequest();
    Generator().RenameView(request, "First", "Second");
    request->_Release();
    TViewGeneratorRequest* done = fAnswers.Wait(2);
    ASSERT_NE(done, nullptr);
    TDBRow* row;
    ASSERT_TRUE(done->StaticSet()->FetchRow(row));
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsWideString(), "Second");
    EXPECT_FALSE(done->DynamicSet());
    request = fAnswers.NewRequest();
    Generator().DeleteView(request, name);
    request->_Release();
    done = fAnswers.Wait(3);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->StaticSet()->RowCount(), 0);
    request = fAnswers.NewRequest();
    Generator().DeleteView(request, "never there");
    request->_Release();
    ASSERT_NE(fAnswers.Wait(4), nullptr);
}

// A view compiled to another statement and back, as a quick search and "All Fonts" are: the table
// of the statement it had is kept beside and taken back as it stands while it holds that
// statement's rows, and built again once it does not. Renaming or deleting the view takes both.
TEST_F(ViewGeneratorTest, AViewBackFromAnotherStatementTakesBackItsTableWhileItHoldsItsRows) {
    Generator().Refresher().Stop();
    const std::string light = kLightToggle, heavy = kHeavyToggle;
    ASSERT_EQ(CompiledIds(light), std::set<int>{fSerif});
    const std::string table = ViewsScalar("SELECT tablename FROM views WHERE displayname = 'Toggle'");
    const std::string beside = table + "_was";
    // A mark the check of the rows does not see: it goes with the table through a rename and is
    // gone once the table is built again.
    auto mark = [&](const std::string& aTable) {
        ViewsScalar("CREATE INDEX mark ON \"" + aTable + "\"(font_id)");
    };
    auto marked = [&] { return ViewsScalar("SELECT tbl_name FROM sqlite_master WHERE name = 'mark'"); };
    mark(table);
    EXPECT_EQ(CompiledIds(heavy), std::set<int>{fScript});
    EXPECT_EQ(marked(), beside);
    EXPECT_EQ(CompiledIds(light), std::set<int>{fSerif});
    EXPECT_EQ(marked(), table);
    EXPECT_EQ(CompiledIds(heavy), std::set<int>{fScript});
    EXPECT_EQ(marked(), beside);
    // A font the table beside does not hold: taken back, it is found to differ and built again.
    const int thin = AddFixtureFont(fHost, {"Delta Thin", "Delta", "Thin", 100, {"Script"}, ""});
    EXPECT_EQ(CompiledIds(light), (std::set<int>{fSerif, thin}));
    EXPECT_EQ(marked(), "");
    EXPECT_EQ(CompiledIds(heavy), std::set<int>{fScript});
    mark(beside);
    EXPECT_EQ(CompiledIds(light), (std::set<int>{fSerif, thin}));
    EXPECT_EQ(marked(), table);
    const std::string name = ViewsScalar("SELECT name FROM views WHERE displayname = 'Toggle'");
    auto tables = [&] {
        return ViewsScalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('" + table +
                           "', '" + beside + "')");
    };
    EXPECT_EQ(tables(), "2");
    TViewGeneratorRequest* request = fAnswers.NewRequest();
    Generator().RenameView(request, "Toggle", "Toggled");
    request->_Release();
    ASSERT_NE(fAnswers.Wait(++fAnswered), nullptr);
    EXPECT_EQ(tables(), "0");
    EXPECT_EQ(CompiledIds("[ident]\ndispname=Toggled\n[fields]\nweight=500\nweightop=above\n"),
              std::set<int>{fScript});
    EXPECT_EQ(CompiledIds("[ident]\ndispname=Toggled\n[fields]\nweight=500\nweightop=below\n"),
              (std::set<int>{fSerif, thin}));
    EXPECT_EQ(tables(), "2");
    request = fAnswers.NewRequest();
    Generator().DeleteView(request, name);
    request->_Release();
    ASSERT_NE(fAnswers.Wait(++fAnswered), nullptr);
    EXPECT_EQ(tables(), "0");
}

// A service started again knows what the view's table and the one beside it were built from: the
// first opens read them as they stand while they hold their statements' rows, and a font that came
// in while the service was stopped, or a table whose record says another statement, still has the
// table built again.
TEST_F(ViewGeneratorTest, AfterARestartAViewTableBuiltBeforeIsReadAsItStandsWhileItHoldsItsRows) {
    Generator().Refresher().Stop();
    const std::string light = kLightToggle, heavy = kHeavyToggle;
    auto restart = [&] {
        fHost.Stop();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        Generator().Refresher().Stop();
    };
    ASSERT_EQ(CompiledIds(light), std::set<int>{fSerif});
    ASSERT_EQ(CompiledIds(heavy), std::set<int>{fScript});
    ASSERT_EQ(CompiledIds(light), std::set<int>{fSerif});
    const std::string table = ViewsScalar("SELECT tablename FROM views WHERE displayname = 'Toggle'");
    const std::string beside = table + "_was";
    // Marks the check of the rows does not see: each goes with its table through a rename and is
    // gone once the table is built again.
    ViewsScalar("CREATE INDEX mark_light ON \"" + table + "\"(font_id)");
    ViewsScalar("CREATE INDEX mark_heavy ON \"" + beside + "\"(font_id)");
    auto marked = [&](const std::string& aMark) {
        return ViewsScalar("SELECT tbl_name FROM sqlite_master WHERE name = '" + aMark + "'");
    };
    restart();
    EXPECT_EQ(CompiledIds(light), std::set<int>{fSerif});
    EXPECT_EQ(marked("mark_light"), table);
    EXPECT_EQ(CompiledIds(heavy), std::set<int>{fScript});
    EXPECT_EQ(marked("mark_heavy"), table);
    EXPECT_EQ(marked("mark_light"), beside);
    // Taken back after another start, the record follows the swap.
    restart();
    EXPECT_EQ(CompiledIds(light), std::set<int>{fSerif});
    EXPECT_EQ(marked("mark_light"), table);
    EXPECT_EQ(marked("mark_heavy"), beside);
    // A font that comes in while the service is stopped.
    fHost.Stop();
    const int thin = AddFixtureFont(fHost, {"Delta Thin", "Delta", "Thin", 100, {"Script"}, ""});
    std::string error;
    ASSERT_TRUE(fHost.Start(&error)) << error;
    Generator().Refresher().Stop();
    EXPECT_EQ(CompiledIds(light), (std::set<int>{fSerif, thin}));
    EXPECT_EQ(marked("mark_light"), "");
    // A record that names another statement is not taken for the table's: the table is built
    // again, the one that was goes beside as that statement's.
    ViewsScalar("CREATE INDEX mark_light ON \"" + table + "\"(font_id)");
    ViewsScalar("UPDATE view_tables_built SET query = query || ' ' WHERE beside = 0");
    restart();
    EXPECT_EQ(CompiledIds(light), (std::set<int>{fSerif, thin}));
    EXPECT_EQ(marked("mark_light"), beside);
    // Deleting the view takes its record with its tables.
    const std::string name = ViewsScalar("SELECT name FROM views WHERE displayname = 'Toggle'");
    const std::string id = ViewsScalar("SELECT id FROM views WHERE displayname = 'Toggle'");
    const std::string records = "SELECT count(*) FROM view_tables_built WHERE view_id = " + id;
    EXPECT_EQ(ViewsScalar(records), "2");
    TViewGeneratorRequest* request = fAnswers.NewRequest();
    Generator().DeleteView(request, name);
    request->_Release();
    ASSERT_NE(fAnswers.Wait(++fAnswered), nullptr);
    EXPECT_EQ(ViewsScalar(records), "0");
}

TEST_F(ViewGeneratorTest, OnlyAClientsOwnNewerRequestForTheSameAnswerOvertakesAWaitingOne) {
    struct TAsk {
        uint32_t Client;
        int32_t Id;
        std::string Name; // the key is the name; an empty name asks with no key
        bool Overtaken;
    };
    struct TCase {
        const char* What;
        std::vector<TAsk> Asks;
    };
    const std::vector<TCase> cases = {
        {"two clients queued behind each other",
         {{7, 1, "%untagged%", false},
          {8, 1, "%untagged%", false},
          {7, 2, "%unrated%", false},
          {8, 2, "%unrated%", false},
          {9, 1, "%untagged%", false}}},
        {"a client's older request and its newer one for the same view",
         {{7, 1, "%untagged%", true}, {8, 1, "%untagged%", false}, {7, 2, "%untagged%", false}}},
        {"a client's requests for different views",
         {{7, 1, "%untagged%", false}, {7, 2, "%unrated%", false}, {7, 3, "%ungrouped%", false}}},
        {"a run of the same request",
         {{7, 1, "%untagged%", true}, {7, 2, "%untagged%", true}, {7, 3, "%untagged%", false}}},
        {"requests without a key or a client",
         {{7, 1, "", false}, {7, 2, "", false}, {0, 3, "%untagged%", false}, {0, 4, "%untagged%", false}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A write turn on the views database holds every named-view job at its first read.
        std::unique_ptr<TMREWSClient> blocker = fHost.Instance().ViewDBSync()->NewClient("blocker");
        blocker->BeginWrite(100, 100);
        struct TRelease {
            TMREWSClient* Client;
            ~TRelease() {
                if (Client) Client->EndWrite();
            }
        } release{blocker.get()};
        auto ask = [&](const TAsk& aAsk) {
            TViewGeneratorRequest* request = fAnswers.NewRequest();
            request->SetClientId(aAsk.Client);
            request->SetViewId(aAsk.Id);
            if (!aAsk.Name.empty()) request->SetOvertakeKey("VNAM" + aAsk.Name);
            Generator().GetNamedView(request, aAsk.Name.empty() ? "%untagged%" : aAsk.Name);
            return request;
        };
        // One at a time, so that each worker is held before the next request arrives.
        std::vector<TViewGeneratorRequest*> holders;
        for (int i = 0; i < 4; ++i) {
            holders.push_back(ask({0, 100 + i, "", false}));
            for (int k = 0; k < 1000 && Generator().Pool().JobCount() > 0; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(Generator().Pool().JobCount(), 0u);
        }
        std::vector<TViewGeneratorRequest*> asked;
        for (const TAsk& a : c.Asks)
            asked.push_back(ask(a));
        ASSERT_EQ(Generator().Pool().JobCount(), c.Asks.size());
        blocker->EndWrite();
        release.Client = nullptr;
        fAnswered += holders.size() + asked.size();
        ASSERT_NE(fAnswers.Wait(fAnswered), nullptr);
        for (size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i]->Aborted(), c.Asks[i].Overtaken)
                << "client " << c.Asks[i].Client << " request " << c.Asks[i].Id;
            EXPECT_TRUE(asked[i]->Processed());
            // Overtaken or not, each request reaches its callback once: the node decides on the answer.
            if (!asked[i]->Aborted()) {
                EXPECT_TRUE(asked[i]->Result()) << c.Asks[i].Id;
            }
        }
        for (TViewGeneratorRequest* request : holders) {
            EXPECT_FALSE(request->Aborted());
            request->_Release();
        }
        for (TViewGeneratorRequest* request : asked)
            request->_Release();
    }
}

namespace {

// A reply's three grids, from sets through the serialiser or written by the job directly.
std::vector<std::string> Wire(TViewGeneratorRequest& aRequest) {
    std::vector<std::string> out;
    std::pair<std::unique_ptr<TDBResultSet>*, TViewGrid*> slots[] = {
        {&aRequest.StaticSet(), &aRequest.StaticGrid()},
        {&aRequest.DynamicSet(), &aRequest.DynamicGrid()},
        {&aRequest.TagSet(), &aRequest.TagGrid()}};
    for (auto [set, grid] : slots) {
        if (grid->Present)
            out.push_back(grid->Joined());
        else
            out.push_back(*set ? TStringDBResultSet::Serialize(**set) : std::string("none"));
    }
    return out;
}

} // namespace

void ViewGeneratorTest::ExpectSetsAndGridsAlike(const std::string& aName, size_t& aAnswered,
                                                const std::function<void(TViewGeneratorRequest&)>& aCheck,
                                                std::vector<std::string>& aGridWire) {
    std::vector<std::string> wire[2];
    for (bool grids : {false, true}) {
        TViewGeneratorRequest* request = fAnswers.NewRequest();
        request->SetWantGrids(grids);
        Generator().GetNamedView(request, aName);
        request->_Release();
        TViewGeneratorRequest* done = fAnswers.Wait(++aAnswered);
        ASSERT_NE(done, nullptr);
        ASSERT_TRUE(done->Result());
        aCheck(*done);
        wire[grids] = Wire(*done);
    }
    ASSERT_EQ(wire[true].size(), wire[false].size());
    for (size_t i = 0; i < wire[false].size(); ++i)
        EXPECT_TRUE(wire[true][i] == wire[false][i]) << "grid " << i;
    aGridWire = wire[true];
}

std::vector<std::string> ViewGeneratorTest::OpenEveryFont(bool aGrids, const std::string& aName) {
    TViewGeneratorRequest* request = fAnswers.NewRequest();
    request->SetWantGrids(aGrids);
    if (aName.empty())
        Generator().GetCompileView(request, "[ident]\ndispname=Every Font\n[fields]\n");
    else
        Generator().GetNamedView(request, aName);
    request->_Release();
    TViewGeneratorRequest* done = fAnswers.Wait(++fAnswered);
    EXPECT_TRUE(done && done->Result());
    return done ? Wire(*done) : std::vector<std::string>{};
}

TEST_F(ViewGeneratorTest, GridsWrittenByTheJobEqualTheSerialisedSets) {
    AddFixtureFont(fHost, {"Gamma \U0001F600 名前 Grüße",
                           "Gamma \U00010400",
                           "Bold Italic",
                           900,
                           {"Script", "Ünï"},
                           "a comment"});
    fHost.Exec("UPDATE fonts_data SET version = 2.0625, modified = 5000000000, original_size = 3000000000, "
               "created = -2147483648 WHERE font_id = " +
               std::to_string(fSerif));
    fHost.Exec("UPDATE fonts SET loaded = 'Y'");
    fHost.Exec(
        "INSERT INTO active_unknown (fullfontname, signature, family_id, family, style, italic, symbol, "
        "monospaced, weight, fonttype, wintype) VALUES ('Ghost \u00e9', 0, 999, 'Nowhere', 'Regular', "
        "'N', 'N', 'N', 400, 1, 0)");
    fHost.Exec("INSERT INTO groups (id, tree_l, tree_r, name, parent_id) VALUES (10, 2, 3, 'Outer', 0)");
    fHost.Exec("INSERT INTO groups_fonts (group_id, font_id) VALUES (10, " + std::to_string(fScript) + ")");
    ASSERT_NE(Compile("[ident]\ndispname=Every Font\n[fields]\n", 1), nullptr);
    const std::string name = ViewsScalar("SELECT name FROM views WHERE displayname = 'Every Font'");
    const std::vector<std::pair<const char*, std::function<void(TViewGeneratorRequest*)>>> kinds = {
        {"active", [&](TViewGeneratorRequest* r) { Generator().GetActiveView(r); }},
        {"named", [&](TViewGeneratorRequest* r) { Generator().GetNamedView(r, name); }},
        {"missing", [&](TViewGeneratorRequest* r) { Generator().GetNamedView(r, "never there"); }},
        {"group", [&](TViewGeneratorRequest* r) { Generator().GetGroupView(r, 10, false); }},
        {"list", [&](TViewGeneratorRequest* r) { Generator().GetViewList(r, 2); }},
        {"errors", [&](TViewGeneratorRequest* r) { Generator().GetResErrorView(r); }},
    };
    size_t answers = 1;
    for (const auto& [kind, ask] : kinds) {
        SCOPED_TRACE(kind);
        std::vector<std::string> wire[2];
        for (bool grids : {false, true}) {
            TViewGeneratorRequest* request = fAnswers.NewRequest();
            request->SetWantGrids(grids);
            ask(request);
            request->_Release();
            TViewGeneratorRequest* done = fAnswers.Wait(++answers);
            ASSERT_NE(done, nullptr);
            // A view that is not there answers with its empty sets.
            if (grids) {
                EXPECT_EQ(done->StaticGrid().Present, std::string(kind) != "missing");
            }
            wire[grids] = Wire(*done);
        }
        EXPECT_EQ(wire[true], wire[false]);
    }
}

TEST_F(ViewGeneratorTest, AKeptReplyAnswersOnlyWhileTheCatalogueStaysAsItWas) {
    // Only the opens here read the view: a read in the background would answer the first open after
    // a change from what it kept.
    Generator().Refresher().Stop();
    fHost.Exec("INSERT INTO groups (id, tree_l, tree_r, name, parent_id) VALUES (10, 2, 3, 'Outer', 0)");
    auto open = [this](bool aGrids, const std::string& aName = "") { return OpenEveryFont(aGrids, aName); };
    TViewGeneratorPool& pool = Generator().Pool();
    const std::string serif = std::to_string(fSerif), script = std::to_string(fScript);
    auto exec = [&](std::vector<std::string> aSQL) {
        return [this, aSQL] {
            for (const std::string& sql : aSQL)
                fHost.Exec(sql);
        };
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"font data", exec({"UPDATE fonts_data SET fullfontname = 'Alpha Serif Pro', weight = 450 WHERE "
                            "font_id = " +
                            serif})},
        {"new font",
         [&] {
             AddFixtureFont(fHost, {"Gamma Italic", "Gamma", "Italic", 300, {"Serif"}, "x"});
         }},
        {"font state", exec({"UPDATE fonts SET installed = 'Y' WHERE id = " + script})},
        {"tag added", exec({"INSERT INTO tags_fonts (tag_id, font_id) SELECT id, " + script +
                            " FROM tags WHERE name = 'Serif'"})},
        {"tag removed", exec({"DELETE FROM tags_fonts WHERE font_id = " + serif})},
        {"group joined", exec({"INSERT INTO groups_fonts (group_id, font_id) VALUES (10, " + serif + ")"})},
        {"group left", exec({"DELETE FROM groups_fonts"})},
        {"user data",
         exec({"UPDATE fonts_userdata SET rating = 5, comment = 'kept' WHERE font_id = " + script})},
        {"family renamed", exec({"UPDATE families SET name = 'Alphabet' WHERE name = 'Alpha'"})},
        {"foundry", exec({"INSERT INTO foundries (id, name) VALUES (7007, 'Works')",
                          "UPDATE fonts_data SET foundry_id = 7007 WHERE font_id = " + script})},
        {"font gone", exec({"DELETE FROM fonts_data WHERE font_id = " + serif})},
        {"nothing again", [] {}},
    };
    open(true);
    for (const auto& [change, apply] : changes) {
        SCOPED_TRACE(change);
        const uint64_t hits = pool.KeptReplyHits();
        const bool unchanged = std::string(change).starts_with("nothing");
        apply();
        const std::vector<std::string> fresh = open(false);
        ASSERT_EQ(fresh.size(), 3u);
        // The first open after a change reads afresh; the next one is answered from the kept reply.
        EXPECT_TRUE(open(true) == fresh);
        EXPECT_EQ(pool.KeptReplyHits(), hits + unchanged);
        EXPECT_TRUE(open(true) == fresh);
        EXPECT_EQ(pool.KeptReplyHits(), hits + unchanged + 1);
    }
    // A view that reads the clock is read afresh every time.
    const uint64_t hits = pool.KeptReplyHits();
    for (int i = 0; i < 2; ++i)
        open(true, "%usedtoday%");
    EXPECT_EQ(pool.KeptReplyHits(), hits);
}

TEST_F(ViewGeneratorTest, AfterTheCatalogueChangedTheLastViewIsReadAgainAndKeptCurrent) {
    OpenEveryFont(true);
    TViewGeneratorPool& pool = Generator().Pool();
    TViewReplyRefresher& refresher = Generator().Refresher();
    const std::vector<std::function<void()>> changes = {
        [&] { fHost.Exec("UPDATE fonts_userdata SET rating = 3 WHERE font_id = " + std::to_string(fSerif)); },
        [&] {
            AddFixtureFont(fHost, {"Delta Wide", "Delta", "Regular", 500, {"Script"}, "new"});
        },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        const uint64_t refreshes = refresher.Refreshes();
        changes[i]();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (refresher.Refreshes() == refreshes && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GT(refresher.Refreshes(), refreshes);
        // The next open is answered from the reply read in the background, as a fresh read answers.
        const uint64_t hits = pool.KeptReplyHits();
        const std::vector<std::string> kept = OpenEveryFont(true);
        EXPECT_EQ(pool.KeptReplyHits(), hits + 1);
        EXPECT_TRUE(kept == OpenEveryFont(false));
    }
    // Nothing changed since: nothing more is read.
    const uint64_t refreshes = refresher.Refreshes();
    std::this_thread::sleep_for(TViewReplyRefresher::kQuiet * 2);
    EXPECT_EQ(refresher.Refreshes(), refreshes);
}

TEST_F(ViewGeneratorTest, KeptRepliesUnusedForTheIdleSpanAreLetGoEvenWhileReadAgainInTheBackground) {
    TViewGeneratorPool& pool = Generator().Pool();
    TViewReplyRefresher& refresher = Generator().Refresher();
    auto waitFor = [](const std::function<bool()>& aDone) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!aDone() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return aDone();
    };
    OpenEveryFont(true);
    ASSERT_EQ(pool.KeptCount(), 1u);
    EXPECT_GT(pool.KeptBytes(), 0u);
    // Six minutes on the catalogue changes; the reply read again in the background is no use of it.
    pool.SetClockAhead(std::chrono::minutes(6));
    const uint64_t refreshes = refresher.Refreshes();
    fHost.Exec("UPDATE fonts_userdata SET rating = 4 WHERE font_id = " + std::to_string(fSerif));
    ASSERT_TRUE(waitFor([&] { return refresher.Refreshes() > refreshes; }));
    ASSERT_EQ(pool.KeptCount(), 1u);
    // Eleven minutes after the open, five after the background read: let go.
    pool.SetClockAhead(std::chrono::minutes(11));
    EXPECT_TRUE(waitFor([&] { return pool.KeptCount() == 0; }));
    EXPECT_EQ(pool.KeptBytes(), 0u);
    // The next open reads afresh and is kept again.
    const uint64_t hits = pool.KeptReplyHits();
    const std::vector<std::string> fresh = OpenEveryFont(true);
    EXPECT_EQ(pool.KeptReplyHits(), hits);
    EXPECT_EQ(pool.KeptCount(), 1u);
    EXPECT_TRUE(OpenEveryFont(true) == fresh);
    EXPECT_EQ(pool.KeptReplyHits(), hits + 1);
}

TEST_F(ViewGeneratorTest, ALargeViewReadInPartsAnswersAsOneReadOfItsSets) {
    fHost.Exec("UPDATE fonts_userdata SET rating = 40, comment = 'x' WHERE font_id = " +
               std::to_string(fSerif));
    fHost.Exec("INSERT INTO groups (id, tree_l, tree_r, name, parent_id) VALUES (10, 2, 3, 'Outer', 0)");
    fHost.Exec("INSERT INTO groups_fonts (group_id, font_id) VALUES (10, " + std::to_string(fScript) + ")");
    // Tags given out of id order: each part must list a font's tags as the whole read does.
    for (int tag : {9, 2, 5})
        fHost.Exec("INSERT INTO tags_fonts (tag_id, font_id) VALUES (" + std::to_string(tag) + ", " +
                   std::to_string(fSerif) + ")");
    ASSERT_NE(Compile("[ident]\ndispname=Many Rows\n[fields]\n", 1), nullptr);
    // A view table of 90,003 rows, large enough for parts: the fonts many times over in a mixed
    // order, and an id the catalogue does not have, which neither set keeps.
    ViewsScalar(
        "UPDATE views SET query = 'SELECT font_id FROM (SELECT F.id AS font_id FROM fonts AS F, (WITH "
        "RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 45000) SELECT i FROM n) "
        "ORDER BY (F.id * 7 + i * 13) % 101) UNION ALL SELECT 999999' WHERE displayname = 'Many Rows'");
    const std::string name = ViewsScalar("SELECT name FROM views WHERE displayname = 'Many Rows'");
    size_t answers = 1;
    std::vector<std::string> wire;
    ExpectSetsAndGridsAlike(
        name, answers,
        [](TViewGeneratorRequest& aDone) {
            EXPECT_EQ(aDone.StaticRowCount(), 90000);
            EXPECT_EQ(aDone.DynamicRowCount(), 90000);
        },
        wire);
}

// Stretches of one row each: more readers than the view has rows, font ids with gaps, rows of ids
// the catalogue does not have (stretches that answer nothing), and tags whose counts are added up
// over the stretches, one with an id past 32 bits.
TEST_F(ViewGeneratorTest, AViewReadInStretchesOfOneRowAnswersAsOneRead) {
    struct TRestore {
        ~TRestore() { TViewGeneratorJob::SetPartRows(0); }
    } restore;
    TViewGeneratorJob::SetPartRows(1);
    std::vector<int> ids = {fSerif, fScript};
    for (int i = 0; i < 5; ++i)
        ids.push_back(AddFixtureFont(
            fHost,
            {"Gap " + std::to_string(i), "Gap", "Regular", 400, {i % 2 ? "Serif" : "Script", "Wide"}, ""}));
    for (int gone : {ids[3], ids[4]}) {
        fHost.Exec("DELETE FROM tags_fonts WHERE font_id = " + std::to_string(gone));
        fHost.Exec("DELETE FROM fonts_data WHERE font_id = " + std::to_string(gone));
        fHost.Exec("DELETE FROM fonts WHERE id = " + std::to_string(gone));
    }
    fHost.Exec("INSERT INTO tags (id, name) VALUES (5000000000, 'Far')");
    for (int font : {fSerif, ids[6]})
        fHost.Exec("INSERT INTO tags_fonts (tag_id, font_id) VALUES (5000000000, " + std::to_string(font) +
                   ")");
    // A tag given last with the lowest id: a font's tags come in the order they were given.
    fHost.Exec("INSERT INTO tags (id, name) VALUES (-7, 'Low')");
    fHost.Exec("INSERT INTO tags_fonts (tag_id, font_id) VALUES (-7, " + std::to_string(ids[6]) + ")");
    fHost.Exec("INSERT INTO groups (id, tree_l, tree_r, name, parent_id) VALUES (10, 2, 3, 'Outer', 0)");
    fHost.Exec("INSERT INTO groups_fonts (group_id, font_id) VALUES (10, " + std::to_string(ids[5]) + ")");
    ASSERT_NE(Compile("[ident]\ndispname=Few Rows\n[fields]\n", 1), nullptr);
    ViewsScalar("UPDATE views SET query = 'SELECT id AS font_id FROM fonts UNION ALL SELECT 999998 UNION ALL "
                "SELECT " +
                std::to_string(fScript) + " UNION ALL SELECT 999999' WHERE displayname = 'Few Rows'");
    const std::string name = ViewsScalar("SELECT name FROM views WHERE displayname = 'Few Rows'");
    size_t answers = 1;
    std::vector<std::string> wire;
    ExpectSetsAndGridsAlike(
        name, answers,
        [](TViewGeneratorRequest& aDone) {
            EXPECT_EQ(aDone.StaticRowCount(), 6);
            EXPECT_EQ(aDone.DynamicRowCount(), 6);
            EXPECT_EQ(aDone.TagSet() ? int(aDone.TagSet()->RowCount()) : aDone.TagGrid().RowCount, 5);
        },
        wire);
    EXPECT_EQ(wire.size(), 3u);
    // Tag rows of font ids far from the catalogue's, given between a font's own: its tags still
    // come in the order they were given.
    for (const char* font : {"5000000000", "-3"})
        fHost.Exec(std::string("INSERT INTO tags_fonts (tag_id, font_id) VALUES (4, ") + font + ")");
    fHost.Exec("INSERT INTO tags_fonts (tag_id, font_id) VALUES (1, " + std::to_string(fSerif) + ")");
    ExpectSetsAndGridsAlike(
        name, answers, [](TViewGeneratorRequest& aDone) { EXPECT_EQ(aDone.DynamicRowCount(), 6); }, wire);
    // A tag id that is not a number is written as the engine writes it.
    fHost.Exec("INSERT INTO tags_fonts (tag_id, font_id) VALUES ('t1', " + std::to_string(fSerif) + ")");
    ExpectSetsAndGridsAlike(
        name, answers, [](TViewGeneratorRequest& aDone) { EXPECT_EQ(aDone.DynamicRowCount(), 6); }, wire);
    EXPECT_NE(wire[1].find(std::string("t\0001\0", 4)), std::string::npos);
}

// The catalogue changes while the stretches are read: the reply may mix both states, and must not
// answer later opens.
TEST_F(ViewGeneratorTest, AReplyReadInStretchesAcrossACommitIsNotKept) {
    Generator().Refresher().Stop();
    struct TRestore {
        ~TRestore() {
            TViewGeneratorJob::SetPartRows(0);
            TViewGeneratorJob::SetPartReadHook({});
        }
    } restore;
    TViewGeneratorJob::SetPartRows(1);
    TViewGeneratorPool& pool = Generator().Pool();
    OpenEveryFont(true);
    std::atomic<int> commits{0};
    TViewGeneratorJob::SetPartReadHook([&] {
        if (commits++ == 0)
            fHost.Exec("UPDATE fonts_userdata SET rating = 1 - rating WHERE font_id = " +
                       std::to_string(fSerif));
    });
    fHost.Exec("UPDATE fonts_userdata SET comment = 'moved' WHERE font_id = " + std::to_string(fScript));
    const uint64_t hits = pool.KeptReplyHits();
    OpenEveryFont(true);
    TViewGeneratorJob::SetPartReadHook({});
    ASSERT_GT(commits.load(), 0);
    // Read afresh, not from the reply read across the commit; that one is kept.
    const std::vector<std::string> fresh = OpenEveryFont(false);
    EXPECT_TRUE(OpenEveryFont(true) == fresh);
    EXPECT_EQ(pool.KeptReplyHits(), hits);
    EXPECT_TRUE(OpenEveryFont(true) == fresh);
    EXPECT_EQ(pool.KeptReplyHits(), hits + 1);
}

// An open reads the view's table as it stands only while the table holds what building it again
// would make: every change that moves a font in or out, a table dropped behind the service's
// back, or another statement saved for the view builds it again. Each reply and table equal those
// of a table built afresh, read in one piece and in stretches.
TEST_F(ViewGeneratorTest, AViewTableIsReadAsItStandsOnlyWhileItHoldsTheRowsOfItsStatement) {
    Generator().Refresher().Stop();
    struct TRestore {
        ~TRestore() { TViewGeneratorJob::SetPartRows(0); }
    } restore;
    AddFixtureFont(fHost, {"Gamma Book", "Gamma", "Book", 450, {"Serif"}, ""});
    ASSERT_NE(Compile("[ident]\ndispname=Light\n[fields]\nweight=500\nweightop=below\n", ++fAnswered),
              nullptr);
    const std::string name = ViewsScalar("SELECT name FROM views WHERE displayname = 'Light'");
    const std::string table = ViewsScalar("SELECT tablename FROM views WHERE displayname = 'Light'");
    ASSERT_FALSE(table.empty());
    auto viewsStamp = [] {
        auto conn = TViewDBMgr::NewConnection("stamp");
        uint64_t stamp = 0;
        EXPECT_TRUE(conn->ChangeStamp("main", stamp));
        conn->Disconnect();
        return stamp;
    };
    // The columns and rows; a table kept beside and taken back has its name quoted by the rename.
    auto tableDefinition = [&] {
        return ViewsScalar("SELECT replace(sql, '\"', '') FROM sqlite_master WHERE name = '" + table + "'") +
               " / " +
               ViewsScalar("SELECT group_concat(font_id) FROM (SELECT font_id FROM \"" + table +
                           "\" ORDER BY rowid)");
    };
    auto exec = [this](std::string aSQL) { return [this, aSQL] { fHost.Exec(aSQL); }; };
    const std::string serif = std::to_string(fSerif), script = std::to_string(fScript);
    int added = 0;
    struct TChange {
        const char* Name;
        std::function<void()> Apply;
        bool Rebuilds;
    };
    const std::vector<TChange> changes = {
        {"nothing", [] {}, false},
        {"rating", exec("UPDATE fonts_userdata SET rating = 3 - rating WHERE font_id = " + serif), false},
        {"font name",
         exec("UPDATE fonts_data SET fullfontname = fullfontname || '+' WHERE font_id = " + serif), false},
        {"tag", exec("DELETE FROM tags_fonts WHERE font_id = " + serif), false},
        {"weight inside", exec("UPDATE fonts_data SET weight = weight + 1 WHERE font_id = " + serif), false},
        {"comes in", exec("UPDATE fonts_data SET weight = 300 WHERE font_id = " + script), true},
        {"goes out", exec("UPDATE fonts_data SET weight = 800 WHERE font_id = " + serif), true},
        {"new font",
         [&] {
             added = AddFixtureFont(fHost, {"Delta Thin", "Delta", "Thin", 100, {"Script"}, ""});
         },
         true},
        {"font gone",
         [&] {
             fHost.Exec("DELETE FROM fonts_data WHERE font_id = " + std::to_string(added));
             fHost.Exec("DELETE FROM fonts WHERE id = " + std::to_string(added));
         },
         true},
        {"back again", exec("UPDATE fonts_data SET weight = 400 WHERE font_id = " + serif), true},
        {"table dropped", [&] { ViewsScalar("DROP TABLE \"" + table + "\""); }, true},
        // The same rows from another statement: the table's column is declared apart.
        {"statement saved",
         [&] {
             ViewsScalar(
                 "UPDATE views SET query = replace(query, 'T1.id AS', 'T1.id + 0 AS') WHERE name = '" + name +
                 "'");
         },
         true},
        {"nothing after", [] {}, false},
    };
    for (int64_t stretch : {0, 1}) {
        TViewGeneratorJob::SetPartRows(stretch);
        // Each pass from the same fonts and statement, on a table built from them.
        fHost.Exec("UPDATE fonts_data SET weight = 700 WHERE font_id = " + script);
        ViewsScalar("UPDATE views SET query = replace(query, 'T1.id + 0 AS', 'T1.id AS') WHERE name = '" +
                    name + "'");
        OpenEveryFont(false, name);
        for (const TChange& change : changes) {
            SCOPED_TRACE(std::string(change.Name) + (stretch ? " in stretches" : ""));
            change.Apply();
            Generator().Pool().DropRepliesBefore(0);
            const uint64_t before = viewsStamp();
            const std::vector<std::string> open = OpenEveryFont(true, name);
            WaitForViewWrites();
            EXPECT_EQ(viewsStamp() != before, change.Rebuilds);
            const std::string definition = tableDefinition();
            // What building the table afresh gives.
            ViewsScalar("DROP TABLE \"" + table + "\"");
            const std::vector<std::string> fresh = OpenEveryFont(false, name);
            ASSERT_EQ(open.size(), 3u);
            EXPECT_TRUE(open == fresh);
            EXPECT_EQ(definition, tableDefinition());
        }
    }
}

namespace {

// The dynamic statement as it was, with one lookup per row for the tags and the first group: the
// joined form must answer the same rows in the same order, as the desktop program pairs the
// static and the dynamic rows by position.
std::string LookupDynamicSQL(const std::string& aTable) {
    return "SELECT T1.font_id, T2.collection_id, T2.available, T2.installed, T2.loaded, T3.foundry_id, "
           "IFNULL(T5.name, '--') AS foundry, IFNULL(T4.rating, 0) AS rating, "
           "CASE WHEN G.id IS NULL THEN 'N' ELSE 'Y' END AS grouped, "
           "IFNULL((SELECT group_concat(tag_id, ',') FROM tags_fonts WHERE font_id = T1.font_id), '') AS "
           "tags, "
           "IFNULL(T4.comment, '') AS comment FROM " +
           aTable +
           " AS T1 JOIN fonts AS T2 ON T2.id = T1.font_id JOIN fonts_data AS T3 ON T3.font_id = T1.font_id "
           "LEFT JOIN fonts_userdata AS T4 ON T4.font_id = T1.font_id LEFT JOIN foundries AS T5 ON T5.id = "
           "T3.foundry_id LEFT JOIN groups_fonts AS G ON G.id = (SELECT id FROM groups_fonts WHERE font_id = "
           "T1.font_id LIMIT 1)";
}

// Each row as it crosses the pipe (its typed fields as the grid writes them), row by row so a
// difference names its row.
std::vector<std::string> GridRows(TSQLite3Connection& aConn, const std::string& aSQL) {
    std::unique_ptr<TDBResultSet> set = aConn.NewResultSet();
    EXPECT_TRUE(aConn.Query(std::string_view(aSQL), set.get())) << aConn.GetLastError();
    std::vector<std::string> rows;
    TDBRow* row;
    while (set->FetchRow(row)) {
        std::string text;
        for (int i = 0; i < row->FieldCount(); ++i) {
            const TDBField* field = row->GetFieldByIndex(i);
            text += field->GetIsNull() ? std::string("<null>") : field->GetAsWideString();
            text += '|';
        }
        rows.push_back(text);
    }
    return rows;
}

void ExpectSameRows(const std::vector<std::string>& aBefore, const std::vector<std::string>& aAfter) {
    ASSERT_EQ(aAfter.size(), aBefore.size());
    for (size_t i = 0; i < aBefore.size(); ++i)
        ASSERT_EQ(aAfter[i], aBefore[i]) << "row " << i;
}

} // namespace

TEST(ViewGeneratorStatements, JoinedTagsAndGroupsAnswerAsThePerRowLookups) {
    TTestServiceHost host;
    std::string error;
    ASSERT_TRUE(host.CreateDatabases(&error)) << error;
    const std::string fill = std::string("python3 '") + CORVANE_SOURCE_DIR + "/scripts/make-catalogue' '" +
                             TMainDBMgr::Path() + "' 3000";
    ASSERT_EQ(std::system(fill.c_str()), 0);
    // What the generated catalogue lacks: fonts in one or several groups, a tag given after
    // others (so a font's tag ids are not in id order), ratings, comments and known foundries.
    host.Exec("INSERT INTO groups (id, tree_l, tree_r, name, parent_id) VALUES (10, 2, 5, 'Outer', 0), "
              "(11, 3, 4, 'Inner', 10)");
    host.Exec("INSERT INTO groups_fonts (group_id, font_id) SELECT 10, id FROM fonts WHERE id % 7 = 0");
    host.Exec("INSERT INTO groups_fonts (group_id, font_id) SELECT 11, id FROM fonts WHERE id % 14 = 0 OR "
              "id % 11 = 0");
    host.Exec("INSERT INTO tags_fonts (tag_id, font_id) SELECT 1, id FROM fonts WHERE id % 9 = 0");
    host.Exec(
        "UPDATE fonts_userdata SET rating = font_id % 6, comment = 'note ' || font_id WHERE font_id % 5 = 0");
    host.Exec("UPDATE fonts_data SET foundry_id = 1 + font_id % 4 WHERE font_id % 3 = 1");
    // A view table as the generator fills them: any order, a font twice, and an id the catalogue
    // no longer has.
    host.Exec(
        "CREATE TEMPORARY TABLE view_mixed AS SELECT id AS font_id FROM fonts WHERE id % 4 != 1 ORDER BY "
        "(id * 7919) % 3001");
    host.Exec("INSERT INTO view_mixed SELECT font_id FROM (SELECT font_id FROM view_mixed LIMIT 3)");
    host.Exec("INSERT INTO view_mixed VALUES (999999)");
    host.Exec("CREATE TEMPORARY TABLE view_empty (font_id INTEGER)");
    host.Exec("CREATE TEMPORARY TABLE view_all AS SELECT id AS font_id FROM fonts");
    ASSERT_GT(
        std::stoi(host.Scalar("SELECT COUNT(DISTINCT tags) FROM (" + LookupDynamicSQL("view_mixed") + ")")),
        3);
    for (const std::string table : {"view_mixed", "view_empty", "view_all"}) {
        // The whole table, and a stretch of its rows as a read in stretches takes them.
        for (const std::string filter : {"", " WHERE T1.rowid >= 40 AND T1.rowid < 1700"}) {
            SCOPED_TRACE(table + filter);
            const std::string joined = DynamicSQL(table, filter);
            const std::string lookup = LookupDynamicSQL(table) + filter;
            ExpectSameRows(GridRows(host.DB(), lookup), GridRows(host.DB(), joined));
            // The bytes on the wire too: the same field types.
            std::string before, after;
            int beforeRows = -1, afterRows = -2;
            bool blob = false;
            ASSERT_TRUE(host.DB().QueryGrid(lookup, before, beforeRows, blob));
            ASSERT_TRUE(host.DB().QueryGrid(joined, after, afterRows, blob));
            EXPECT_TRUE(after == before);
            // Both sets of a view keep the same rows, in the same order.
            EXPECT_EQ(host.Scalar("SELECT group_concat(font_id) FROM (" + StaticSQL(table) + filter + ")"),
                      host.Scalar("SELECT group_concat(font_id) FROM (" + joined + ")"));
        }
        // The tag counts as the engine's own order of the join counts them.
        const std::string counts = "SELECT T1.tag_id, COUNT(*) AS num FROM tags_fonts AS T1, " + table +
                                   " AS T2 WHERE T1.font_id = T2.font_id GROUP BY T1.tag_id HAVING num > 0";
        ExpectSameRows(GridRows(host.DB(), counts), GridRows(host.DB(), TagSQL(table)));
    }
    EXPECT_EQ(
        host.Scalar("SELECT COUNT(*) FROM (" + DynamicSQL("view_mixed") + ") WHERE grouped = 'Y'"),
        host.Scalar("SELECT COUNT(DISTINCT font_id) FROM groups_fonts WHERE font_id IN (SELECT font_id FROM "
                    "view_mixed)"));
}

// A saved view compiled again under its name: its new definition is written with its table's
// rebuild, or, when no rebuild is needed, while the reply goes out and before any request the
// reply prompts reads the views; a definition that stands as it is writes nothing.
TEST_F(ViewGeneratorTest, AViewCompiledAgainIsSavedBeforeAnyRequestItsReplyPromptsReadsIt) {
    Generator().Refresher().Stop();
    const std::string every = "[ident]\ndispname=Swap\n[fields]\n";
    const std::string heavy = "[ident]\ndispname=Swap\n[fields]\nweight=500\nweightop=above\n";
    // The source and query the views hold; the rows of an answer.
    auto stored = [this] {
        return ViewsScalar("SELECT source || '|' || query FROM views WHERE displayname = 'Swap'");
    };
    std::string source, swappedName;
    // Compiles aSource with grids; from inside its answer, as a client reacts to the reply, asks for
    // the view's source.
    auto compile = [&](const std::string& aSource) {
        std::mutex lock;
        std::condition_variable cond;
        bool sourced = false;
        int rows = -1;
        auto* asked = new TViewGeneratorRequest([&](TViewGeneratorRequest* aRequest) {
            TDBRow* row = nullptr;
            std::lock_guard<std::mutex> guard(lock);
            source = aRequest->StaticSet() && aRequest->StaticSet()->FetchRow(row)
                         ? row->GetFieldByIndex(0)->GetAsWideString()
                         : "";
            sourced = true;
            cond.notify_all();
        });
        auto* compiled = new TViewGeneratorRequest([&](TViewGeneratorRequest* aRequest) {
            rows = aRequest->StaticRowCount();
            Generator().GetViewSource(asked, swappedName);
        });
        compiled->SetWantGrids(true);
        Generator().GetCompileView(compiled, aSource);
        compiled->_Release();
        std::unique_lock<std::mutex> wait(lock);
        EXPECT_TRUE(cond.wait_for(wait, std::chrono::seconds(10), [&] { return sourced; }));
        wait.unlock();
        asked->_Release();
        return rows;
    };
    ASSERT_NE(Compile(every, ++fAnswered), nullptr);
    swappedName = ViewsScalar("SELECT name FROM views WHERE displayname = 'Swap'");
    const std::string everyStored = stored();
    // Read with grids, its reply is kept.
    ASSERT_EQ(compile(every), 2);
    TViewGeneratorPool& pool = Generator().Pool();
    auto views = TViewDBMgr::NewConnection("test");
    auto dataVersion = [&] {
        std::unique_ptr<TDBResultSet> rows = views->NewResultSet();
        EXPECT_TRUE(views->Query(std::string_view("PRAGMA data_version"), rows.get()));
        TDBRow* row = nullptr;
        return rows->FetchRow(row) ? row->GetFieldByIndex(0)->GetAsInt64() : -1;
    };
    struct TCase {
        const char* What;
        const std::string& Source;
        int Rows;
        bool Writes, Kept;
    };
    const TCase cases[] = {
        // The table built again, the definition in its commit.
        {"another definition", heavy, 1, true, false},
        // The first definition's reply kept: no rebuild, the definition written beside the reply.
        {"the first one again", every, 2, true, true},
        // Nothing to write: the table holds the rows and the definition stands.
        {"the same again", every, 2, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const int64_t before = dataVersion();
        const uint64_t hits = pool.KeptReplyHits();
        EXPECT_EQ(compile(c.Source), c.Rows);
        EXPECT_EQ(pool.KeptReplyHits(), hits + c.Kept);
        EXPECT_EQ(source, c.Source);
        EXPECT_EQ(dataVersion() != before, c.Writes);
    }
    EXPECT_EQ(stored(), everyStored);
    views->Disconnect();
}

// A view whose table is built again answers with grids as with sets read from that table, for odd
// statements too (ids twice, ids of no font, of fonts without data, ids that are not numbers, more
// columns), and the table holds the statement's rows.
TEST_F(ViewGeneratorTest, AViewBuiltAgainAnswersWithGridsAsWithSets) {
    Generator().Refresher().Stop();
    struct TRestore {
        ~TRestore() { TViewGeneratorJob::SetPartRows(0); }
    } restore;
    // Stretches of a few rows each.
    TViewGeneratorJob::SetPartRows(3);
    std::vector<int> ids = {fSerif, fScript};
    for (int i = 0; i < 6; ++i)
        ids.push_back(AddFixtureFont(fHost, {"Gap \u00e9 " + std::to_string(i),
                                             "Gap",
                                             "Regular",
                                             400,
                                             {i % 2 ? "Serif" : "Script", "Wide"},
                                             i % 3 ? "" : "n\u00f6te"}));
    fHost.Exec("DELETE FROM fonts_data WHERE font_id = " + std::to_string(ids[3]));
    fHost.Exec("INSERT INTO tags (id, name) VALUES (-7, 'Low')");
    fHost.Exec("INSERT INTO tags_fonts (tag_id, font_id) VALUES (-7, " + std::to_string(ids[6]) + ")");
    fHost.Exec("INSERT INTO tags_fonts (tag_id, font_id) VALUES (-7, 999998)");
    fHost.Exec("INSERT INTO groups (id, tree_l, tree_r, name, parent_id) VALUES (10, 2, 3, 'Outer', 0)");
    fHost.Exec("INSERT INTO groups_fonts (group_id, font_id) VALUES (10, " + std::to_string(ids[5]) + ")");
    fHost.Exec("DELETE FROM fonts_userdata WHERE font_id = " + std::to_string(ids[4]));
    ASSERT_NE(Compile("[ident]\ndispname=Built\n[fields]\n", ++fAnswered), nullptr);
    const std::string name = ViewsScalar("SELECT name FROM views WHERE displayname = 'Built'");
    const std::string table = ViewsScalar("SELECT tablename FROM views WHERE displayname = 'Built'");
    const std::string script = std::to_string(fScript);
    const char* const statements[] = {
        "SELECT id AS font_id FROM fonts ORDER BY id DESC",
        "SELECT id AS font_id FROM fonts UNION ALL SELECT 999998 UNION ALL SELECT {s} UNION ALL SELECT "
        "999999",
        "SELECT id AS font_id FROM fonts WHERE id % 2 = 0",
        "SELECT id AS font_id FROM fonts UNION ALL SELECT '{s}' UNION ALL SELECT 'x'",
        "SELECT id AS font_id, 1 AS more FROM fonts",
        "SELECT id AS font_id FROM fonts WHERE id < 0",
    };
    for (const char* statement : statements) {
        const std::string sql = foundation::Replace(statement, "{s}", script, foundation::rfReplaceAll);
        SCOPED_TRACE(sql);
        std::string quoted;
        for (char c : sql)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        ViewsScalar("UPDATE views SET query = '" + quoted + "' WHERE name = '" + name + "'");
        // With grids the table is built again and read in stretches; with sets it is read from the
        // table in one piece, which the check finds holding the statement's rows.
        std::vector<std::string> wire[2];
        for (bool grids : {true, false}) {
            TViewGeneratorRequest* request = fAnswers.NewRequest();
            request->SetWantGrids(grids);
            Generator().GetNamedView(request, name);
            request->_Release();
            TViewGeneratorRequest* done = fAnswers.Wait(++fAnswered);
            ASSERT_NE(done, nullptr);
            ASSERT_TRUE(done->Result());
            wire[grids] = Wire(*done);
        }
        ASSERT_EQ(wire[true].size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(wire[true][i] == wire[false][i]) << "grid " << i;
        EXPECT_EQ(ViewsScalar("SELECT count(*) FROM " + table),
                  ViewsScalar("SELECT count(*) FROM (" + sql + ")"));
    }
}
