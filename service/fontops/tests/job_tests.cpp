/*
 * Sends whole requests through the font operator's pool and checks what each leaves in the
 * registry, the Fonts folder, the catalogue's active rows and the fake session's list of steps.
 * Run blocks until the request's callback has delivered its faults, so a test can look at the
 * results straight after it. Tests that watch a job in progress use Queue and poll StepCount,
 * which takes the lock that guards the steps. The session's mode, set before the request is
 * queued, decides whether a step is answered, refused or left hanging.
 */
#include "service/fontops/tests/jobfixture.h"

#include "service/db/registry.h"

namespace {

using namespace fontopstest;
using TFaults = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(JobTest, InstallWritesValuesRowsAndLoadsInTheSession) {
    int a = Font(1, "Alpha");
    int b = Font(2, "Beta");
    TResult r = Run(foInstall, {uint32_t(a), uint32_t(b)});
    EXPECT_FALSE(r.Failed);
    EXPECT_TRUE(r.Faults.empty());
    EXPECT_EQ(FontValues(),
              (std::vector<std::string>{"Alpha (TrueType)=Alpha.ttf", "Beta (TrueType)=Beta.ttf"}));
    EXPECT_TRUE(std::filesystem::exists(FontsFolder() + "Alpha.ttf"));
    // Both fonts travel in a single step, so with ids 1 and 2 the list holds just "QLOD 1 2".
    EXPECT_EQ(fSession.fSteps,
              (std::vector<std::string>{"QLOD " + std::to_string(a) + " " + std::to_string(b)}));
    EXPECT_EQ(fCat.Value("SELECT group_concat(font_id) FROM active_installed"),
              std::to_string(a) + "," + std::to_string(b));
    // Each row reads as font id, origin and uid: with ids 1 and 2 the text is "1:0:1,2:0:1".
    EXPECT_EQ(fCat.Value("SELECT group_concat(font_id || ':' || origin || ':' || uid) FROM active_loaded"),
              std::to_string(a) + ":0:1," + std::to_string(b) + ":0:1");
    // The files written for the install are catalogued in the Fonts folder.
    EXPECT_EQ(
        fCat.Value("SELECT count(*) FROM resources R JOIN resource_paths P ON P.id = R.file_path_id WHERE "
                   "P.path = '" +
                   FontsFolder() + "'"),
        "2");
    TStatusReportBuilder report;
    fStatus.AppendStatus(report);
    EXPECT_NE(report.Text().find("numsucceeded=2\r\n"), std::string::npos);
    // The catalogue knows, so installing again finds nothing to do.
    EXPECT_EQ(fCat.Value("SELECT group_concat(installed || loaded) FROM fonts"), "YY,YY");
    EXPECT_TRUE(Run(foInstall, {uint32_t(a)}).Faults.empty());
    EXPECT_EQ(FontValues().size(), 2u);
    // Still the one step of the first install: the repeated request ended without faults and never
    // reached the session.
    EXPECT_EQ(fSession.fSteps.size(), 1u);
    auto events = fRecorder.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "user " + std::to_string(a) + "IL"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "active"), events.end());
    // The installed-fonts monitor has to be off before the job changes anything, so this must be
    // the first event recorded.
    EXPECT_EQ(events.front(), "monitor off");
}

TEST_F(JobTest, InstallWithoutASessionLeavesTheRegistryAsItWas) {
    // A value that is not the job's own, there to show that undoing the install takes away nothing
    // else.
    PutFontValue("Other (TrueType)", "/x/other.ttf");
    int a = Font(1, "Alpha");
    int b = Font(2, "Beta");
    // The fake still records a refused step but returns false, so the job learns at once that no
    // client will load the fonts.
    fSession.fMode = TFakeSession::TMode::Refuse;
    TResult r = Run(foInstall, {uint32_t(a), uint32_t(b)});
    EXPECT_EQ(r.Faults, (TFaults{{a, ifsNoClientAvailable}, {b, ifsNoClientAvailable}}));
    EXPECT_EQ(FontValues(), (std::vector<std::string>{"Other (TrueType)=/x/other.ttf"}));
    EXPECT_FALSE(std::filesystem::exists(FontsFolder() + "Alpha.ttf"));
    EXPECT_EQ(fCat.Value("SELECT count(*) FROM active_installed"), "0");
}

TEST_F(JobTest, SimilarInstalledFontIsRefusedOrReplacedBySmartInstall) {
    int old = Font(1, "Same Name");
    ASSERT_TRUE(Run(foInstall, {uint32_t(old)}).Faults.empty());
    // Marks the font active and points it at the catalogued copy in the Fonts folder instead of
    // its library file. The subquery needs no filter because only this font is installed.
    fCat.Run(
        "UPDATE fonts SET installed='Y', loaded='Y', resource_id=(SELECT resource_id FROM active_installed) "
        "WHERE id=" +
        std::to_string(old));
    int other = Font(2, "Same Name");
    // Another id and another collection, but the same full name: that is enough for a plain
    // install to be refused.
    EXPECT_EQ(Run(foInstall, {uint32_t(other)}).Faults, (TFaults{{other, ifsSimilarInstalled}}));

    TResult smart = Run(foInstallSmart, {uint32_t(other)});
    EXPECT_TRUE(smart.Faults.empty());
    EXPECT_EQ(fSession.fSteps.back(), "QLOD " + std::to_string(other));
    // The old font must be unloaded before the new one is loaded, so its QUNL stands just ahead of
    // the last step.
    EXPECT_EQ(fSession.fSteps[fSession.fSteps.size() - 2], "QUNL " + std::to_string(old));
    // The old value is gone; its name stays taken in the cache until the next reload.
    auto values = FontValues();
    ASSERT_EQ(values.size(), 1u);
    // A match at position 0 means "starts with". The whole name isn't compared because a number
    // such as "(1)" may follow when the plain name is still taken.
    EXPECT_EQ(values[0].rfind("Same Name (TrueType)", 0), 0u);
    std::string file = values[0].substr(values[0].find('=') + 1);
    EXPECT_NE(file, "Same Name.ttf");
    EXPECT_TRUE(std::filesystem::exists(FontsFolder() + file));
    EXPECT_FALSE(std::filesystem::exists(FontsFolder() + "Same Name.ttf"));
    EXPECT_EQ(fCat.Value("SELECT group_concat(font_id) FROM active_installed"), std::to_string(other));
}

// Both fonts share collection 5 and one .ttc resource, which is what makes them a single value.
// Its name joins the font names with " & ", and its file is named after the first font, "A.ttc".
// As "A & B (TrueType)" is already in use, the new value gets "(1)" and the existing one keeps its
// data.
TEST_F(JobTest, CollectionInstallsAsOneJoinedValueNumberedOnAClash) {
    PutFontValue("A & B (TrueType)", "/elsewhere/ab.ttc");
    int res = fCat.File(5, fFolder, "ab", ".ttc");
    int a = fCat.Font(5, "A", 4, res);
    int b = fCat.Font(5, "B", 4, res);
    TResult r = Run(foInstall, {uint32_t(a), uint32_t(b)});
    EXPECT_TRUE(r.Faults.empty());
    EXPECT_EQ(FontValues(),
              (std::vector<std::string>{"A & B (TrueType)=/elsewhere/ab.ttc", "A & B (TrueType)(1)=A.ttc"}));
    // One step for the collection: the second font rides with the first.
    EXPECT_EQ(fSession.fSteps, (std::vector<std::string>{"QLOD " + std::to_string(a)}));
    // Although only the first font was named in the step, both get a loaded row.
    EXPECT_EQ(fCat.Value("SELECT count(*) FROM active_loaded"), "2");
}

TEST_F(JobTest, SilentSessionRunsOutOfTimeWithoutBlockingOtherWriters) {
    // The limit is static and so outlives this test; TearDown sets it back to 120000 ms for the
    // next one. 1500 ms keeps the test short but leaves the other writer time to get in.
    TFontOperatorJob::SetSessionTimeLimit(std::chrono::milliseconds(1500));
    fSession.fMode = TFakeSession::TMode::Silent;
    int a = Font(1, "Alpha");
    auto pending = Queue(foInstall, {uint32_t(a)});
    // Once a step is recorded the job has handed its work to the session, so the write below
    // really competes with a waiting job.
    while (fSession.StepCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto writer = fCat.Sync().NewClient("other writer");
    writer->BeginWrite(30, 30); // returns while the job waits for the session
    writer->EndWrite();
    // Shows that the write went through during the wait and not after it: the request had not been
    // answered yet.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    ASSERT_EQ(pending.wait_for(kJobWait), std::future_status::ready);
    EXPECT_EQ(pending.get().Faults, (TFaults{{a, ifsNoClientAvailable}}));
    // Running out of time must also withdraw the step, exactly once, so that the session does not
    // call back into a job that has moved on.
    EXPECT_EQ(fSession.fCancelled.load(), 1);
    EXPECT_TRUE(FontValues().empty());
}

TEST_F(JobTest, TerminatingTheRunningJobEndsItsWaitForTheSession) {
    fSession.fMode = TFakeSession::TMode::Silent;
    int a = Font(1, "Alpha");
    auto pending = Queue(foInstall, {uint32_t(a)});
    while (fSession.StepCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The silent session starts no answering thread, so only this call or the session time limit
    // can end the wait.
    fPool->TerminateRunningJob();
    // Gives the cancel about 5 seconds (1000 rounds of 5 ms), far less than the 120 seconds that
    // TearDown sets as the session limit, so a job that merely timed out would not pass.
    for (int i = 0; i < 1000 && fSession.fCancelled.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(fSession.fCancelled.load(), 1); // the step is withdrawn; no callback comes
    ASSERT_EQ(pending.wait_for(kJobWait), std::future_status::ready);
    EXPECT_EQ(pending.get().Faults, (TFaults{{a, ifsNoClientAvailable}}));
    EXPECT_TRUE(FontValues().empty());
}

TEST_F(JobTest, RequestsRunInArrivalOrder) {
    int a = Font(1, "Alpha");
    int b = Font(2, "Beta");
    auto first = Queue(foInstall, {uint32_t(a)});
    auto second = Queue(foInstall, {uint32_t(b)});
    ASSERT_EQ(second.wait_for(kJobWait), std::future_status::ready);
    // A wait of zero on the first request, made only after the second has ended, proves that the
    // first was already finished by then.
    ASSERT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(fSession.fSteps,
              (std::vector<std::string>{"QLOD " + std::to_string(a), "QLOD " + std::to_string(b)}));
}

TEST_F(JobTest, UninstallRemovesValueFileAndRowsButNotProtectedFonts) {
    int a = Font(1, "Alpha");
    ASSERT_TRUE(Run(foInstall, {uint32_t(a)}).Faults.empty());
    fCat.Run(
        "UPDATE fonts SET installed='Y', loaded='Y', resource_id=(SELECT resource_id FROM active_installed) "
        "WHERE id=" +
        std::to_string(a));
    int arial = Font(2, "Arial");
    // One request with one font that may go and one that may not: the fault for Arial must not
    // keep Alpha from being removed.
    TResult r = Run(foUninstall, {uint32_t(a), uint32_t(arial)});
    EXPECT_EQ(r.Faults, (TFaults{{arial, ifsSysProtected}}));
    EXPECT_TRUE(FontValues().empty());
    EXPECT_FALSE(std::filesystem::exists(FontsFolder() + "Alpha.ttf"));
    // The two counts are joined as text, so "00" means that both tables are empty.
    EXPECT_EQ(fCat.Value("SELECT count(*) FROM active_installed") +
                  fCat.Value("SELECT count(*) FROM active_loaded"),
              "00");
    // The font no longer counts as active, so installing it again is not refused.
    EXPECT_EQ(fCat.Value("SELECT installed || loaded FROM fonts WHERE id = " + std::to_string(a)), "NN");
}

// A registry that refuses every write and deletion.
class TRefusingRegistry : public TFontRegistryCache {
public:
    bool AddTTF(const std::string&, const std::string&) override { return false; }
    bool DeleteTTF(const TKeyObject*) override { return false; }
};

TEST_F(JobTest, RegistryFailuresAreReportedAsFaults) {
    int a = Font(1, "Alpha");
    ASSERT_TRUE(Run(foInstall, {uint32_t(a)}).Faults.empty());
    fCat.Run(
        "UPDATE fonts SET installed='Y', loaded='Y', resource_id=(SELECT resource_id FROM active_installed) "
        "WHERE id=" +
        std::to_string(a));
    int b = Font(2, "Beta");
    // Swapped in only after Alpha is installed, so there is a real value whose deletion can fail.
    // The fixture creates the pool with 1u, and index 0 is the job data its requests use.
    fPool->JobData(0).fRegistryCache = std::make_unique<TRefusingRegistry>();
    // Alpha's install has already added a step, so the check below compares with this count and
    // not with zero.
    size_t steps = fSession.fSteps.size();
    EXPECT_EQ(Run(foInstall, {uint32_t(b)}).Faults, (TFaults{{b, ifsInstallFailed}}));
    EXPECT_EQ(Run(foUninstall, {uint32_t(a)}).Faults, (TFaults{{a, ifsUninstallFailed}}));
    EXPECT_EQ(fSession.fSteps.size(), steps); // nothing went to the session
    EXPECT_EQ(FontValues(), (std::vector<std::string>{"Alpha (TrueType)=Alpha.ttf"}));
    EXPECT_FALSE(std::filesystem::exists(FontsFolder() + "Beta.ttf")); // the copy for the install went
}

TEST_F(JobTest, RequestKindsBecomeWorkItems) {
    // Groups 1 [1,6] > 2 [2,3], 3 [4,5]; a font in group 1 and 2 counts once.
    fCat.Run("INSERT INTO groups(id, tree_l, tree_r, name) VALUES(1, 1, 6, 'g1'), (2, 2, 3, 'g2'), (3, 4, 5, "
             "'g3')");
    int a = Font(1, "Alpha");
    int b = Font(2, "Beta");
    int c = Font(3, "Gamma");
    // Makes the PostScript name differ from the full name "Beta", so the lookup by name below can
    // only match through the PostScript name.
    fCat.Run("UPDATE fonts_data SET postscriptname='Beta-PS' WHERE font_id=" + std::to_string(b));
    // Group 1 holds Alpha directly, group 2 holds Alpha and Beta, and group 3 holds Gamma.
    fCat.Run("INSERT INTO groups_fonts(group_id, font_id) VALUES(1, " + std::to_string(a) + "), (2, " +
             std::to_string(a) + "), (3, " + std::to_string(c) + "), (2, " + std::to_string(b) + ")");
    fSession.fMode = TFakeSession::TMode::Refuse; // each item that gets as far as the session fails with 21

    // Works like the fixture's Queue followed by Run, but can also pass names and returns just the
    // sorted font ids of the faults. With the session refusing, those ids show which items the
    // request was expanded into. The value -99 stands for a request that failed as a whole.
    auto run = [&](uint8_t aType, std::vector<uint32_t> aIds, std::vector<std::string> aNames = {}) {
        auto promise = std::make_shared<std::promise<TResult>>();
        auto* request = new TFontOperatorRequest(
            0, foInstall, aType, 4,
            [promise](TFontOperatorRequest*, TFontOperatorWorkQueue* aFaults, bool aFailed) {
                TResult r;
                r.Failed = aFailed;
                for (auto* item : *aFaults)
                    r.Faults.push_back({item->fFontId, item->fStatus});
                promise->set_value(r);
            });
        // The ids and names must be in place before PerformOperation hands the request to the
        // pool; after _Release the lambda no longer holds a reference to it.
        request->fItemIds = std::move(aIds);
        request->fItemNames = std::move(aNames);
        fPool->PerformOperation(request);
        request->_Release();
        auto f = promise->get_future();
        EXPECT_EQ(f.wait_for(kJobWait), std::future_status::ready);
        std::vector<int32_t> ids;
        TResult r = f.get();
        for (auto [id, status] : r.Faults)
            ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        return r.Failed ? std::vector<int32_t>{-99} : ids;
    };
    // As a group id, -1 selects all three fonts, and Alpha appears once despite its two
    // memberships.
    EXPECT_EQ(run(itGroupIds, {uint32_t(-1)}), (std::vector<int32_t>{a, b, c}));
    EXPECT_EQ(run(itGroupIds, {2}), (std::vector<int32_t>{a, b}));
    // Two group ids in one request fail it as a whole instead of giving a fault per font, and so
    // does the empty list of names below.
    EXPECT_EQ(run(itGroupIds, {1, 2}), (std::vector<int32_t>{-99}));
    EXPECT_EQ(run(itGroupNames, {}), (std::vector<int32_t>{-99}));
    // A name that matches no font still gives an item, with font id -1, which sorts ahead of
    // Beta's id.
    EXPECT_EQ(run(itFontNames, {}, {"Beta-PS", "Nobody"}), (std::vector<int32_t>{-1, b}));
    // Collection 3 gives Gamma. The second id has its top bit set over a 1, yet Alpha from
    // collection 1 is not in the result, so that bit is not simply dropped.
    EXPECT_EQ(run(itCollectionIds, {3, 0x80000001u}), (std::vector<int32_t>{c}));
    // The request does not fail, but no item comes out of it: Alpha would have been listed had it
    // reached the session.
    EXPECT_EQ(run(itGroupsAndFonts, {uint32_t(a), 2}), (std::vector<int32_t>{}));
    // The two fonts come through, while the trailing 2 does not bring in the members of group 2,
    // or Beta would be listed too.
    EXPECT_EQ(run(itGroupAndFonts, {uint32_t(a), uint32_t(c), 2}), (std::vector<int32_t>{a, c}));
}

TEST_F(JobTest, LoadAsksTheSessionForATemporaryCopy) {
    int a = Font(1, "Alpha");
    // The fake resource manager has no temporary copies: the font is not available.
    TResult r = Run(foLoad, {uint32_t(a)});
    EXPECT_EQ(r.Faults, (TFaults{{a, ifsNotAvailable}}));
    // The fault is raised before anything is queued, so the session, which would have answered
    // here, is never asked.
    EXPECT_TRUE(fSession.fSteps.empty());
}

TEST_F(JobTest, Type1FontsUseTheirOwnKeyAndBothFiles) {
    int pfm = fCat.File(4, fFolder, "t1", ".pfm");
    // The outlines are catalogued as a child of the metrics file, and the font itself refers only
    // to the .pfm.
    fCat.File(4, fFolder, "t1", ".pfb", pfm);
    int t1 = fCat.Font(4, "Type-One", 5, pfm);
    ASSERT_TRUE(Run(foInstall, {uint32_t(t1)}).Faults.empty());
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kType1RegKey, false));
    std::vector<std::string> lines;
    // The hyphen of "Type-One" becomes a space in the value's name but stays in the names of the
    // files.
    ReadMultiString(reg, "Type One", &lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"T", "Type-One.pfm", "Type-One.pfb"}));
    EXPECT_TRUE(FontValues().empty());

    // Uninstalled from the Fonts folder, both files go with the value.
    int folder = fCat.Folder(FontsFolder());
    // Catalogues the two installed files with the same parent link and then points the font at the
    // .pfm, so the uninstall starts from the copies in the Fonts folder and not from the library.
    int copy = fCat.File(4, folder, "Type-One", ".pfm");
    fCat.File(4, folder, "Type-One", ".pfb", copy);
    fCat.Run("UPDATE fonts SET resource_id=" + std::to_string(copy) +
             ", installed='Y', loaded='Y' WHERE id=" + std::to_string(t1));
    ASSERT_TRUE(Run(foUninstall, {uint32_t(t1)}).Faults.empty());
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kType1RegKey, false));
    EXPECT_FALSE(reg.ValueExists("Type One"));
    EXPECT_FALSE(std::filesystem::exists(FontsFolder() + "Type-One.pfm"));
    EXPECT_FALSE(std::filesystem::exists(FontsFolder() + "Type-One.pfb"));
}

TEST_F(JobTest, RefusedOperationStillEndsTheRequest) {
    // The callback has to come even when the operation is turned down; without it Run would sit
    // out the whole of kJobWait.
    TResult r = Run(foLoadTemp, {1});
    EXPECT_TRUE(r.Failed);
    // The fixture's pool differs from this one only in passing 1u: a pool created with 2u is
    // rejected by an exception.
    EXPECT_THROW(foundation::TThreadEx::Create<TFontOperatorPool>(2u, 0, fCat.Sync()),
                 EFontOperatorPoolException);
}

} // namespace
