#include "service/fontops/activecache.h"
#include "service/fontops/jobdata.h"
#include "service/fontops/status.h"
#include "service/fontops/workqueue.h"

#include "service/db/db.h"
#include "service/fontops/tests/fontopsfixture.h"
#include "service/host/corvanemain.h"

namespace {

using namespace fontopstest;

TEST(ActiveCache, ReadsInstalledAndLoadedFontsAndKeepsJobChanges) {
    TCatalogue cat;
    int folder = cat.Folder("/lib/");
    int a = cat.Font(1, "Alpha", 1, cat.File(1, folder, "alpha", ".ttf"));
    int b = cat.Font(2, "Beta", 2, cat.File(2, folder, "beta", ".ttf"));
    cat.Font(3, "Gamma");
    cat.Run("UPDATE fonts SET installed='Y', loaded='Y' WHERE id=" + std::to_string(a));
    cat.Run("UPDATE fonts SET loaded='Y' WHERE id=" + std::to_string(b));
    TFontOperatorActiveCache cache(cat.Sync());
    cache.Update();
    EXPECT_EQ(cache.Count(), 2);
    TActiveCacheItem* item = nullptr;
    ASSERT_TRUE(cache.InCache("alpha", item));
    EXPECT_EQ(item->Status, asInstalled | asLoaded);
    EXPECT_GT(item->Resource, 0);
    ASSERT_TRUE(cache.InCache(b, item));
    EXPECT_EQ(item->Status, asLoaded);
    EXPECT_FALSE(cache.InCache("Gamma"));

    cache.Add(9, 1, asLoaded, "Twice", 0);
    cache.Add(9, 1, asInstalled, "Twice", 0);
    ASSERT_TRUE(cache.InCache(9, item));
    EXPECT_EQ(item->Resource, 0);
    cache.Del(9);
    ASSERT_TRUE(cache.InCache(9, item));
    EXPECT_EQ(item->Status, asInstalled);

    cat.Run("UPDATE fonts SET installed='N', loaded='N'");
    cache.Update();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_FALSE(cache.InCache(a));
}

TEST(OperatorStatus, SectionFollowsResetAndCounts) {
    TCorvaneInstance instance;
    TCycleManager manager(instance);
    TFontOperatorStatus status(manager);
    TStatusReportBuilder builder;
    status.AppendStatus(builder);
    EXPECT_EQ(builder.Text(),
              "[fontoperator]\r\nactive=0\r\noperation=0\r\nnumqueued=0\r\nnumsucceeded=0\r\nnumfailed=0\r\n"
              "lastfont=\r\nlasticon=0\r\noperationid=0\r\n");
    status.Reset(5, 2, 7, foUninstall);
    status.AddSucceeded(3);
    status.SetLastFont("Arial", 1);
    status.SetActive(false);
    builder.Clear();
    status.AppendStatus(builder);
    EXPECT_EQ(builder.Text(),
              "[fontoperator]\r\nactive=0\r\noperation=4\r\nnumqueued=5\r\nnumsucceeded=3\r\nnumfailed=2\r\n"
              "lastfont=Arial\r\nlasticon=1\r\noperationid=7\r\n");
}

// Runs a prepared statement with integer binds into the job data's shared result set.
std::vector<std::string> Rows(TFontOperatorJobData& aData, TDBQuery* aQuery, std::vector<int> aBinds) {
    for (int b : aBinds)
        aQuery->BindInteger(b);
    EXPECT_TRUE(aQuery->Execute(aData.fSharedRes.get())) << aData.fDBConn->GetLastError();
    std::vector<std::string> out;
    TDBRow* row;
    while (aData.fSharedRes->FetchRow(row)) {
        std::string line;
        for (int i = 0; i < row->FieldCount(); ++i) {
            const TDBField* f = row->GetFieldByIndex(i);
            line += (i ? "," : "") + (f->GetIsNull() ? std::string("NULL") : f->GetAsWideString());
        }
        out.push_back(line);
    }
    return out;
}

TEST(JobData, StatementsPrepareAndSelectFontInformation) {
    TCatalogue cat;
    TFontOperatorJobData data(0, cat.Sync());
    EXPECT_EQ(data.fDBConn->Name(), "SQLITE3.font_operator0");
    int folder = cat.Folder("/lib/");
    int res = cat.File(1, folder, "pair", ".ttc");
    int a = cat.Font(1, "A", 4, res, "Post");
    int b = cat.Font(1, "B", 4, res);
    int pfm = cat.File(2, folder, "t1", ".pfm");
    cat.File(2, folder, "t1", ".pfb", pfm);
    int t1 = cat.Font(2, "Type One", 5, pfm);

    auto rows = Rows(data, data.fSelInstallInfo, {b});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              std::to_string(a) + ",1,4,4,A,1," + std::to_string(res) + ",Y,/lib/pair.ttc,NULL,NULL");
    EXPECT_EQ(Rows(data, data.fSelInstallInfo, {t1})[0], std::to_string(t1) + ",2,5,1,Type One,1," +
                                                             std::to_string(pfm) +
                                                             ",Y,/lib/t1.pfm,/lib/t1.pfb,NULL");
    EXPECT_EQ(Rows(data, data.fSelDeleteInfo, {a}).size(), 2u);

    // Uninstall rows exist only for available fonts and mark fonts this system loaded.
    cat.Run("INSERT INTO active_loaded(font_id, resource_id, origin, uid) VALUES(" + std::to_string(a) +
            ", 1, 2, 0)");
    rows = Rows(data, data.fSelUninstallInfo, {a});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(rows[0].rfind(',') + 1), std::to_string(a));
    cat.Run("UPDATE fonts SET available='N' WHERE id=" + std::to_string(a));
    EXPECT_TRUE(Rows(data, data.fSelUninstallInfo, {a}).empty());

    data.fSelFontByPostName->BindText(std::string_view("Post"));
    EXPECT_EQ(Rows(data, data.fSelFontByPostName, {}), (std::vector<std::string>{std::to_string(a)}));
}

TEST(JobData, UnloadStatementsKeepToTheirOrigins) {
    TCatalogue cat;
    TFontOperatorJobData data(0, cat.Sync());
    cat.Run("INSERT INTO active_loaded(font_id, resource_id, origin, uid) VALUES(5, 1, 0, 0), (5, 1, 1, 0), "
            "(5, 1, 2, 0)");
    Rows(data, data.fUpdMarkUnloadedA, {5});
    EXPECT_EQ(cat.Value("SELECT group_concat(origin) FROM active_loaded"), "1,2");
    Rows(data, data.fUpdMarkUnloadedB, {5});
    EXPECT_EQ(cat.Value("SELECT group_concat(origin) FROM active_loaded"), "1,3");
}

TEST(JobData, PostScriptNameTakesTheLowestTypeThenVersion) {
    TCatalogue cat;
    TFontOperatorJobData data(0, cat.Sync());
    cat.Font(1, "X", 3, 0, "Same", 2.0);
    int best = cat.Font(2, "X", 1, 0, "Same", 3.0);
    cat.Font(3, "X", 1, 0, "Same", 4.0);
    data.fSelFontByPostName->BindText(std::string_view("Same"));
    EXPECT_EQ(Rows(data, data.fSelFontByPostName, {}), (std::vector<std::string>{std::to_string(best)}));
}

} // namespace
