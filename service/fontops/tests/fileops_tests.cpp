// Ignore, delete, move and copy, registry repairs and unreadable files, run by the font operator's
// pool over a test catalogue with files on disk.
#include "foundation/crc32.h"
#include "service/fontops/tests/jobfixture.h"

#include "service/db/registry.h"

#include <map>
#include <tuple>

namespace {

using namespace fontopstest;
using TFaults = std::vector<std::pair<int32_t, int32_t>>;

// Tests build a catalogue through fCat and put matching files on disk, then call Run with an
// operation and its ids and compare three things: the reported faults, the rows and files left
// behind, and the steps and events that the fakes recorded. A fault is a pair of the item's id and
// its status; an empty list means success.
class FileOpsTest : public JobTest {
protected:
    // A catalogue folder that exists on disk; its id.
    int DiskFolder(const std::string& aName) {
        // The path keeps its final slash, both for the catalogue and for fPaths, because file
        // names are appended to it directly.
        std::string path = fCat.Root() + "/" + aName + "/";
        std::filesystem::create_directories(path);
        fPaths[aName] = path;
        return fCat.Folder(path);
    }
    // A catalogued file written to disk.
    int DiskFile(int aCollection, int aFolder, const std::string& aFolderName, const std::string& aName,
                 const std::string& aExt, int aParent = -1) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its row exists. The folder must have been made by DiskFolder under the same name;
        // an unknown name would give an empty path and write to the current directory. The id
        // returned is that of the file's row, used as a font's resource or another file's parent.
        std::ofstream(fPaths[aFolderName] + aName + aExt) << "bytes of " << aName;
        return fCat.File(aCollection, aFolder, aName, aExt, aParent);
    }
    // Only joins the two parts, so it can also name a file that is expected to be gone.
    std::string PathOf(const std::string& aFolderName, const std::string& aFile) {
        return fPaths[aFolderName] + aFile;
    }
    // An aFolder of 0 stores NULL, a group without a folder of its own. aLeft and aRight are its
    // bounds in the group tree: groups side by side need pairs that do not overlap, such as 1, 2
    // and 3, 4.
    void Group(int aId, int aFolder, int aLeft = 1, int aRight = 2) {
        fCat.Run("INSERT INTO groups(id, tree_l, tree_r, name, resource_paths_id) VALUES(" +
                 std::to_string(aId) + ", " + std::to_string(aLeft) + ", " + std::to_string(aRight) +
                 ", 'g', " + (aFolder > 0 ? std::to_string(aFolder) : "NULL") + ")");
    }
    void Join(int aGroup, int aFont) {
        fCat.Run("INSERT INTO groups_fonts(group_id, font_id) VALUES(" + std::to_string(aGroup) + ", " +
                 std::to_string(aFont) + ")");
    }
    // Sets the flag alone. A test that also needs the row in active_installed adds it itself.
    void MarkInstalled(int aFont) {
        fCat.Run("UPDATE fonts SET installed = 'Y' WHERE id = " + std::to_string(aFont));
    }
    // Looks at the events recorded so far and does not wait. For one that is sent after the
    // answer, use fRecorder.WaitFor.
    bool Saw(const std::string& aEvent) {
        auto events = fRecorder.Events();
        return std::find(events.begin(), events.end(), aEvent) != events.end();
    }
    std::string Q(const std::string& aSQL) { return fCat.Value(aSQL); }

    // Folder name to path on disk, filled by DiskFolder.
    std::map<std::string, std::string> fPaths;
};

TEST_F(FileOpsTest, IgnoringACollectionWritesOneRowNamingAllItsFonts) {
    int res = fCat.File(5, fFolder, "abc", ".ttc");
    int a = fCat.Font(5, "A", 4, res);
    int b = fCat.Font(5, "B", 4, res);
    int c = fCat.Font(5, "C", 4, res);
    // The group holds a and c, the tag holds b. Only a is named in the request, so the empty
    // tables below show that the links of the whole collection go.
    Group(1, 0);
    Join(1, a);
    Join(1, c);
    fCat.Run("INSERT INTO tags_fonts(tag_id, font_id) VALUES(3, " + std::to_string(b) + ")");

    EXPECT_TRUE(Run(foIgnoreFromLX, {uint32_t(a)}).Faults.empty());
    // One row for collection 5 with the three names joined by " & ", although a single font was
    // asked for.
    EXPECT_EQ(Q("SELECT count(*) || ':' || collection_id || ':' || description FROM fonts_ignored"),
              "1:5:A & B & C");
    // Two counts written side by side: "00" means that both tables are empty. Other tests here use
    // the same form.
    EXPECT_EQ(Q("SELECT count(*) FROM groups_fonts") + Q("SELECT count(*) FROM tags_fonts"), "00");
    EXPECT_EQ(Q("SELECT count(*) FROM fonts"), "3"); // ignored, not deleted
    // Users of each font in the collection are told, not only those of the font in the request.
    for (int font : {a, b, c})
        EXPECT_TRUE(Saw("user " + std::to_string(font) + "U")) << font;
    EXPECT_TRUE(Saw("group -1>0"));
    // Sent once the caller has its answer.
    EXPECT_TRUE(fRecorder.WaitFor("library"));
}

// Runs four delete and ignore operations on an installed font, each on a fresh one. Three are
// refused, and the one that touches nothing but the catalogue succeeds.
TEST_F(FileOpsTest, InstalledFontIsDeletedOnlyFromTheCatalogue) {
    const int lib = DiskFolder("lib");
    struct TCase {
        uint32_t Operation;
        int32_t Fault; // 0: succeeds
    };
    const TCase cases[] = {{foDeleteFromFS, ifsDeleteStillActive},
                           {foDeleteFromAll, ifsDeleteStillActive},
                           {foIgnoreFromLX, ifsDeleteStillActive},
                           {foDeleteFromLX, 0}};
    // Counted up before use, so the cases get collections 11 to 14 and what one of them removes
    // cannot affect the next.
    int collection = 10;
    for (const TCase& c : cases) {
        ++collection;
        std::string name = "Inst" + std::to_string(collection);
        int font = fCat.Font(collection, name, 1, DiskFile(collection, lib, "lib", name, ".ttf"));
        // Ties the font to the file row just made, looked up by its collection.
        fCat.Run("UPDATE fonts SET resource_id = (SELECT id FROM resources WHERE collection_id = " +
                 std::to_string(collection) + ") WHERE id = " + std::to_string(font));
        // The font is marked in both places, the flag and the active row, so the successful case
        // can show that the active row is cleared as well.
        MarkInstalled(font);
        fCat.Run("INSERT INTO active_installed(font_id, resource_id) VALUES(" + std::to_string(font) +
                 ", 1)");
        TResult r = Run(c.Operation, {uint32_t(font)});
        // Starts with a space because it is appended directly to the statements below.
        const std::string where = " WHERE collection_id = " + std::to_string(collection);
        if (c.Fault) {
            // A refusal leaves the font's row in place, so the operation can be asked for again
            // once the font is no longer active.
            EXPECT_EQ(r.Faults, (TFaults{{font, c.Fault}})) << c.Operation;
            EXPECT_EQ(Q("SELECT count(*) FROM fonts" + where), "1") << c.Operation;
        } else {
            EXPECT_TRUE(r.Faults.empty()) << c.Operation;
            // Fonts, files and active rows in that order: "000" means that the deletion left none
            // of them.
            EXPECT_EQ(Q("SELECT count(*) FROM fonts" + where) + Q("SELECT count(*) FROM resources" + where) +
                          Q("SELECT count(*) FROM active_installed WHERE font_id = " + std::to_string(font)),
                      "000");
        }
        // No operation here takes the file of an installed font.
        EXPECT_TRUE(std::filesystem::exists(PathOf("lib", name + ".ttf"))) << c.Operation;
    }
}

TEST_F(FileOpsTest, DeletingFromAllRemovesFilesRowsAndTheStoredCopy) {
    int lib = DiskFolder("lib");
    // The .pfb is entered as a child of the .pfm. The font refers to the .pfm only, so its partner
    // has to be found through the collection or the parent.
    int pfm = DiskFile(6, lib, "lib", "t1", ".pfm");
    DiskFile(6, lib, "lib", "t1", ".pfb", pfm);
    int font = fCat.Font(6, "Type One", 5, pfm);
    int kept = fCat.Font(7, "Kept", 1, DiskFile(7, lib, "lib", "kept", ".ttf"));
    fCat.Run("UPDATE fonts SET vault_id = 40 WHERE id = " + std::to_string(font));
    // Another collection shares the stored copy 41, so only 40 goes.
    fCat.Run("UPDATE fonts SET vault_id = 41 WHERE id = " + std::to_string(kept));
    // A second font of collection 6 that is not named in the request. It goes too, because its
    // files do, and it holds the stored copy 41 together with the font of collection 7.
    int other = fCat.Font(6, "Type One Bold", 5, pfm);
    fCat.Run("UPDATE fonts SET vault_id = 41 WHERE id = " + std::to_string(other));
    // An open registry issue of the same collection, which would otherwise point to files that are
    // gone.
    fCat.Run("INSERT INTO registry_fixer_issues(status, issuetype, errormsg, collection_id, resid, regkey, "
             "regpath, "
             "checked) VALUES(0, 1, 'x', 6, 1, 'k', 'p', 0)");

    EXPECT_TRUE(Run(foDeleteFromAll, {uint32_t(font)}).Faults.empty());
    EXPECT_FALSE(std::filesystem::exists(PathOf("lib", "t1.pfm")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("lib", "t1.pfb")));
    // The last two counts cover what hangs on the collection: the data row of the font that was
    // not named, and the registry issue.
    EXPECT_EQ(Q("SELECT count(*) FROM fonts WHERE collection_id = 6") +
                  Q("SELECT count(*) FROM resources WHERE collection_id = 6") +
                  Q("SELECT count(*) FROM fonts_data WHERE font_id = " + std::to_string(other)) +
                  Q("SELECT count(*) FROM registry_fixer_issues"),
              "0000");
    // Copy 41 loses one of its two users and is kept for the other; 40 had a single user.
    EXPECT_EQ(fResources.Deleted(), std::vector<int32_t>{40});
    EXPECT_TRUE(Saw("forget 6"));
    EXPECT_TRUE(std::filesystem::exists(PathOf("lib", "kept.ttf")));
}

TEST_F(FileOpsTest, DeletingFromDiskMarksTheFilesUnavailable) {
    int lib = DiskFolder("lib");
    int font = fCat.Font(8, "Gone", 1, DiskFile(8, lib, "lib", "gone", ".ttf"));
    EXPECT_TRUE(Run(foDeleteFromFS, {uint32_t(font)}).Faults.empty());
    EXPECT_FALSE(std::filesystem::exists(PathOf("lib", "gone.ttf")));
    // Deleting from disk keeps both the font and its file row and only marks the file as
    // unavailable, whereas deleting from everywhere removes the rows.
    EXPECT_EQ(Q("SELECT available FROM resources WHERE collection_id = 8"), "N");
    EXPECT_EQ(Q("SELECT count(*) FROM fonts WHERE id = " + std::to_string(font)), "1");
    // A local file is deleted by the service itself, with no step sent to the session.
    EXPECT_TRUE(fSession.fSteps.empty());
}

// Collection 9 has the same file in two folders, and the font is tied to the one in "lib". The
// group chosen decides which file is meant, so the result differs between groups 3 and 4.
TEST_F(FileOpsTest, GroupDeleteTakesOnlyTheFileInTheGroupsFolder) {
    int lib = DiskFolder("lib");
    int shown = DiskFolder("shown");
    int installedFile = DiskFile(9, lib, "lib", "nine", ".ttf");
    DiskFile(9, shown, "shown", "nine", ".ttf");
    int font = fCat.Font(9, "Nine", 1, installedFile);
    MarkInstalled(font);
    Group(3, shown);
    Group(4, lib, 3, 4);
    Join(3, font);
    // The installed file lies in group 4's folder: refused there.
    EXPECT_EQ(Run(foDeleteSelRes, {uint32_t(font), 4}, itGroupAndFonts).Faults,
              (TFaults{{font, ifsDeleteStillActive}}));
    EXPECT_TRUE(Run(foDeleteSelRes, {uint32_t(font), 3}, itGroupAndFonts).Faults.empty());
    EXPECT_FALSE(std::filesystem::exists(PathOf("shown", "nine.ttf")));
    EXPECT_TRUE(std::filesystem::exists(PathOf("lib", "nine.ttf")));
    // The file in "lib" was entered first and stays available, the one in "shown" does not: "Y"
    // then "N".
    EXPECT_EQ(Q("SELECT group_concat(available, '') FROM resources WHERE collection_id = 9 ORDER BY id"),
              "YN");
    // With its file gone from the group's folder the font leaves that group, and the event names
    // group 3 as the one it left.
    EXPECT_EQ(Q("SELECT count(*) FROM groups_fonts"), "0");
    EXPECT_TRUE(Saw("group 3>0"));
}

TEST_F(FileOpsTest, NetworkFilesAreDeletedByTheSession) {
    // Nothing is written to disk for this folder. The leading double slash marks a network path,
    // and the service hands such files to the session.
    int share = fCat.Folder("//host/share/");
    int font = fCat.Font(12, "Far", 1, fCat.File(12, share, "far", ".ttf"));
    EXPECT_TRUE(Run(foDeleteFromFS, {uint32_t(font)}).Faults.empty());
    // The step carries the font's id, and its success is enough for the operation to succeed.
    EXPECT_EQ(fSession.fSteps, std::vector<std::string>{"QDEL " + std::to_string(font)});

    int font2 = fCat.Font(13, "Farther", 1, fCat.File(13, share, "farther", ".ttf"));
    // With a session that takes no steps there is nobody to reach the share, and the font is
    // reported with its own status for that.
    fSession.fMode = TFakeSession::TMode::Refuse;
    EXPECT_EQ(Run(foDeleteFromFS, {uint32_t(font2)}).Faults, (TFaults{{font2, ifsNoClientAvailable}}));
}

// Two groups with a folder each, and one font whose single file lies in the first. Requests pass
// the font, then the source group, then the target group.
class MoveCopyTest : public FileOpsTest {
protected:
    void SetUp() override {
        // The base class prepares the catalogue that the following lines write to, so it runs
        // first.
        FileOpsTest::SetUp();
        fSource = DiskFolder("source");
        fTarget = DiskFolder("target");
        Group(1, fSource, 1, 2);
        Group(2, fTarget, 3, 4);
        fFont = fCat.Font(20, "Mover", 1, DiskFile(20, fSource, "source", "mover", ".ttf"));
        Join(1, fFont);
    }
    // Folder id, name and creation time of the available files of collection 20, one entry per
    // file. Files marked unavailable are left out, so a source row that outlives a move does not
    // show.
    std::string Available() {
        return Q("SELECT group_concat(R.file_path_id || ':' || R.file_full_name || ':' || R.file_created, ' "
                 "') FROM "
                 "resources R WHERE R.collection_id = 20 AND R.available = 'Y'");
    }
    std::string Groups() {
        return Q("SELECT group_concat(group_id) FROM groups_fonts WHERE font_id = " + Id());
    }
    std::string Id() { return std::to_string(fFont); }
    int fSource = 0, fTarget = 0, fFont = 0;
};

TEST_F(MoveCopyTest, MoveLeavesOneAvailableFileInTheTargetFolder) {
    EXPECT_TRUE(Run(foMoveFonts, {uint32_t(fFont), 1, 2}, itGroupsAndFonts).Faults.empty());
    // The file is saved into the target folder by the session, in one QSAV step, even though both
    // folders are local.
    EXPECT_EQ(fSession.fSteps, std::vector<std::string>{"QSAV " + Id()});
    EXPECT_FALSE(std::filesystem::exists(PathOf("source", "mover.ttf")));
    EXPECT_TRUE(std::filesystem::exists(PathOf("target", "mover.ttf")));
    EXPECT_EQ(Available(), std::to_string(fTarget) + ":MOVER.TTF:0");
    // The font changes groups along with its file: it was in 1 and is now in 2 alone.
    EXPECT_EQ(Groups(), "2");
    EXPECT_TRUE(Saw("group 1>2"));

    // The target folder holds the collection now: a copy there changes nothing.
    EXPECT_EQ(Run(foCopyFonts, {uint32_t(fFont), 1, 2}, itGroupsAndFonts).Faults,
              (TFaults{{fFont, ifsAlreadyExists}}));
    EXPECT_EQ(Available(), std::to_string(fTarget) + ":MOVER.TTF:0");
    EXPECT_EQ(fSession.fSteps.size(), 1u);
}

TEST_F(MoveCopyTest, CopyKeepsTheSourceAndJoinsTheTargetGroup) {
    EXPECT_TRUE(Run(foCopyFonts, {uint32_t(fFont), 1, 2}, itGroupsAndFonts).Faults.empty());
    EXPECT_TRUE(std::filesystem::exists(PathOf("source", "mover.ttf")));
    EXPECT_TRUE(std::filesystem::exists(PathOf("target", "mover.ttf")));
    // Two available rows with the same name, told apart by their folder. A move leaves only the
    // second.
    EXPECT_EQ(Available(),
              std::to_string(fSource) + ":MOVER.TTF:0 " + std::to_string(fTarget) + ":MOVER.TTF:0");
    // Copying adds the target group and keeps the source group.
    EXPECT_EQ(Groups(), "1,2");
    // The copy's name checksum is the signed form the indexer looks files up by ("MOVER.TTF"
    // hashes above 2^31), so the next synchronisation of the folder knows the file.
    EXPECT_EQ(Q("SELECT signature3 FROM resources WHERE collection_id = 20 AND file_path_id = " +
                std::to_string(fTarget)),
              std::to_string(int32_t(foundation::TCRC32Hash::HashString("MOVER.TTF"))));
}

TEST_F(MoveCopyTest, AFailedSaveRecordsNothingAndKeepsTheSource) {
    const std::string before = Available();
    // Two ways to fail. A refusing session never gets to a status, so the status set for it has no
    // effect and the fault is ifsNoClientAvailable. An answering one reports
    // ifsDeleteAccessDenied, which is passed on as the fault unchanged.
    for (auto [mode, status, fault] :
         {std::tuple{TFakeSession::TMode::Refuse, int32_t(ifsProcessing), int32_t(ifsNoClientAvailable)},
          std::tuple{TFakeSession::TMode::Answer, int32_t(ifsDeleteAccessDenied),
                     int32_t(ifsDeleteAccessDenied)}}) {
        fSession.fMode = mode;
        fSession.fStepStatus = status;
        // Four runs use the same font in a row. That works only because each failure leaves the
        // files, rows and groups as they were, which is what the checks demand.
        for (uint32_t op : {foMoveFonts, foCopyFonts}) {
            // The fault names the font and not the groups.
            EXPECT_EQ(Run(op, {uint32_t(fFont), 1, 2}, itGroupsAndFonts).Faults, (TFaults{{fFont, fault}}))
                << op;
            EXPECT_TRUE(std::filesystem::exists(PathOf("source", "mover.ttf"))) << op;
            EXPECT_EQ(Available(), before) << op;
            // A font that joined the target group without its file arriving there would show as
            // "1,2".
            EXPECT_EQ(Groups(), "1") << op;
        }
    }
}

// A lone Type 1 program with its .afm beside it, as Linux ships them: the metrics are no catalogued
// file, yet a move or copy carries them and a delete removes them with the program.
class LoneType1Test : public MoveCopyTest {
protected:
    void SetUp() override {
        MoveCopyTest::SetUp();
        // Entered without a parent, as a program of its own in collection 21, apart from the font
        // of the base class.
        fProgram = fCat.Font(21, "Lone", 5, DiskFile(21, fSource, "source", "lone", ".pfb"));
        // Written with a stream instead of DiskFile so that it gets no row. Its content differs
        // from the usual test bytes and can be recognised after a move or copy.
        std::ofstream(PathOf("source", "lone.afm")) << "StartFontMetrics 2.0";
        Join(1, fProgram);
    }
    // Reads the whole file. A missing file gives an empty text, so comparing the content also
    // checks that the file is there.
    std::string Text(const std::string& aPath) {
        std::ifstream in(aPath);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int fProgram = 0;
};

TEST_F(LoneType1Test, MoveAndCopyCarryTheMetricsAndDeleteRemovesThem) {
    EXPECT_TRUE(Run(foCopyFonts, {uint32_t(fProgram), 1, 2}, itGroupsAndFonts).Faults.empty());
    EXPECT_TRUE(std::filesystem::exists(PathOf("target", "lone.pfb")));
    EXPECT_EQ(Text(PathOf("target", "lone.afm")), "StartFontMetrics 2.0");
    EXPECT_TRUE(std::filesystem::exists(PathOf("source", "lone.afm")));
    // One catalogued file per folder: the metrics are no resource of their own.
    EXPECT_EQ(Q("SELECT group_concat(file_full_name) FROM resources WHERE collection_id = 21"),
              "LONE.PFB,LONE.PFB");

    // The copy is undone by hand: both files, the row and the group entry. Left in place, they
    // would make the move fail with ifsAlreadyExists, as the target folder would already hold the
    // collection.
    std::filesystem::remove(PathOf("target", "lone.pfb"));
    std::filesystem::remove(PathOf("target", "lone.afm"));
    fCat.Run("DELETE FROM resources WHERE collection_id = 21 AND file_path_id = " + std::to_string(fTarget));
    fCat.Run("DELETE FROM groups_fonts WHERE group_id = 2");
    EXPECT_TRUE(Run(foMoveFonts, {uint32_t(fProgram), 1, 2}, itGroupsAndFonts).Faults.empty());
    EXPECT_EQ(Text(PathOf("target", "lone.afm")), "StartFontMetrics 2.0");
    // Both files must have left the source folder; metrics left behind would belong to no program
    // there.
    EXPECT_FALSE(std::filesystem::exists(PathOf("source", "lone.pfb")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("source", "lone.afm")));

    // After the move the target folder has the only available file, so this deletion acts there.
    EXPECT_TRUE(Run(foDeleteFromFS, {uint32_t(fProgram)}).Faults.empty());
    EXPECT_FALSE(std::filesystem::exists(PathOf("target", "lone.pfb")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("target", "lone.afm")));
}

TEST_F(MoveCopyTest, TargetGroupWithoutAFolderFails) {
    // Group 5 exists but has no folder, so there is no place to save to. Copy and move each report
    // a status of their own for it.
    Group(5, 0, 5, 6);
    EXPECT_EQ(Run(foCopyFonts, {uint32_t(fFont), 1, 5}, itGroupsAndFonts).Faults,
              (TFaults{{fFont, ifsCopyUnknown}}));
    EXPECT_EQ(Run(foMoveFonts, {uint32_t(fFont), 1, 5}, itGroupsAndFonts).Faults,
              (TFaults{{fFont, ifsMoveUnknown}}));
    EXPECT_TRUE(std::filesystem::exists(PathOf("source", "mover.ttf")));
}

// ---- Unreadable files ----

class ErrorFilesTest : public FileOpsTest {
protected:
    // Adds a row for a file that could not be read and returns its id. The full name is stored in
    // upper case, as for readable files. last_insert_rowid has to be asked for directly after the
    // insert, before another row is added.
    int ErrorRow(int aFolder, const std::string& aName, const std::string& aExt) {
        fCat.Run(
            "INSERT INTO resources_error(file_name, file_extension, file_full_name, file_path_id, file_size, "
            "file_created, file_modified, available, error_reason, error_count, error_code, signature1, "
            "signature2, signature3) VALUES('" +
            aName + "', '" + aExt + "', upper('" + aName + aExt + "'), " + std::to_string(aFolder) +
            ", 0, 0, 0, 'Y', 'bad', 1, 7, 's', 0, 0)");
        return std::stoi(Q("SELECT last_insert_rowid()"));
    }
};

TEST_F(ErrorFilesTest, UnreadablePfmGoesWithItsPfbAndNetworkFilesGoThroughTheSession) {
    int lib = DiskFolder("lib");
    // The extensions differ in case, .PFM and .pfb. On a file system that tells them apart, the
    // partner can be found only if the case of the extension is not taken from the first file.
    std::ofstream(PathOf("lib", "broken.PFM")) << "x";
    std::ofstream(PathOf("lib", "broken.pfb")) << "x";
    // Another stem in the same folder, to show that the search for the partner does not take in
    // neighbours.
    std::ofstream(PathOf("lib", "other.pfb")) << "x";
    int local = ErrorRow(lib, "broken", ".PFM");
    int share = fCat.Folder("//host/share/");
    int far = ErrorRow(share, "far", ".ttf");
    // No row has this id. Such an entry counts as done and not as a fault, which is why the report
    // below speaks of three.
    int gone = 999;
    EXPECT_TRUE(
        Run(foRemoveErrRes, {uint32_t(local), uint32_t(far), uint32_t(gone)}, itResErrIds).Faults.empty());
    EXPECT_FALSE(std::filesystem::exists(PathOf("lib", "broken.PFM")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("lib", "broken.pfb")));
    EXPECT_TRUE(std::filesystem::exists(PathOf("lib", "other.pfb")));
    // Only the file on the share went through the session, and the step names the id of its error
    // row, since there is no font.
    EXPECT_EQ(fSession.fSteps, std::vector<std::string>{"QDEL " + std::to_string(far)});
    EXPECT_EQ(Q("SELECT count(*) FROM resources_error"), "0");
    TStatusReportBuilder report;
    fStatus.AppendStatus(report);
    // The line end belongs to the text searched for; without it, 3 would also match 30 or more.
    EXPECT_NE(report.Text().find("numsucceeded=3\r\n"), std::string::npos) << report.Text();
}

// A lone Type 1 program, as Linux ships them, goes with the .afm beside it; one without metrics
// alone, and the metrics of other fonts stay.
TEST_F(ErrorFilesTest, UnreadableLoneType1ProgramGoesWithItsMetrics) {
    int lib = DiskFolder("lib");
    // Of the four files only two get error rows. lone.afm has to go because of its program, and
    // other.afm has no program here and has to stay.
    for (const char* file : {"lone.pfb", "lone.afm", "plain.t1", "other.afm"})
        std::ofstream(PathOf("lib", file)) << "x";
    int withMetrics = ErrorRow(lib, "lone", ".pfb");
    int without = ErrorRow(lib, "plain", ".t1");
    EXPECT_TRUE(Run(foRemoveErrRes, {uint32_t(withMetrics), uint32_t(without)}, itResErrIds).Faults.empty());
    for (const char* file : {"lone.pfb", "lone.afm", "plain.t1"})
        EXPECT_FALSE(std::filesystem::exists(PathOf("lib", file))) << file;
    EXPECT_TRUE(std::filesystem::exists(PathOf("lib", "other.afm")));
    EXPECT_EQ(Q("SELECT count(*) FROM resources_error"), "0");
}

TEST_F(ErrorFilesTest, RowStaysWhenTheSessionCannotDeleteTheFile) {
    int far = ErrorRow(fCat.Folder("//host/share/"), "far", ".ttf");
    // The session answers but could not delete the file, and its status becomes the fault. The
    // refusing session below stands for having no client at all.
    fSession.fStepStatus = ifsDeleteAccessDenied;
    EXPECT_EQ(Run(foRemoveErrRes, {uint32_t(far)}, itResErrIds).Faults,
              (TFaults{{far, ifsDeleteAccessDenied}}));
    fSession.fMode = TFakeSession::TMode::Refuse;
    EXPECT_EQ(Run(foRemoveErrRes, {uint32_t(far)}, itResErrIds).Faults,
              (TFaults{{far, ifsNoClientAvailable}}));
    // Neither failure removes the row, so the file remains known and the removal can be tried
    // again.
    EXPECT_EQ(Q("SELECT count(*) FROM resources_error"), "1");
}

// ---- Registry repairs ----

class RegistryFixTest : public FileOpsTest {
protected:
    // Adds an open issue and returns its id. aKey is the name of the registry value and aPath the
    // file or files it refers to; aResource need not match a row in the catalogue.
    int Issue(int aType, int aResource, const std::string& aKey, const std::string& aPath,
              int aCollection = 1) {
        fCat.Run(
            "INSERT INTO registry_fixer_issues(status, issuetype, errormsg, collection_id, resid, regkey, "
            "regpath, checked) VALUES(0, " +
            std::to_string(aType) + ", 'msg', " + std::to_string(aCollection) + ", " +
            std::to_string(aResource) + ", '" + aKey + "', '" + aPath + "', 0)");
        return std::stoi(Q("SELECT last_insert_rowid()"));
    }
    // group_concat gives NULL when there are no rows. IFNULL turns that into an empty text, so "no
    // issues left" can be compared plainly.
    std::string Issues() { return Q("SELECT IFNULL(group_concat(id), '') FROM registry_fixer_issues"); }
};

TEST_F(RegistryFixTest, DuplicateIsUnloadedOnlyWhenNoCatalogueFontUsesItsFile) {
    int used = fCat.File(1, fFolder, "dup", ".ttf");
    fCat.Font(1, "Dup", 1, used);
    PutFontValue("Dup (TrueType)(1)", "/x/dup1.ttf");
    PutFontValue("Dup (TrueType)(2)", "/x/dup2.ttf");
    // An active row for resource 555, which has no font in the catalogue. It is a leftover that
    // the repair has to clear.
    fCat.Run("INSERT INTO active_installed(font_id, resource_id) VALUES(77, 555)");
    int withFont = Issue(3, used, "Dup (TrueType)(1)", "/x/dup1.ttf");
    int orphan = Issue(3, 555, "Dup (TrueType)(2)", "/x/dup2.ttf");

    EXPECT_TRUE(Run(foRegistryFix, {uint32_t(withFont), uint32_t(orphan)}, itRegIssueIds).Faults.empty());
    // Both duplicate values leave the Fonts key, whether or not their file was unloaded.
    EXPECT_TRUE(FontValues().empty());
    // Only the file no font uses went through the session.
    EXPECT_EQ(fSession.fSteps, std::vector<std::string>{"QUNL -1"});
    EXPECT_EQ(Issues(), "");
    EXPECT_EQ(Q("SELECT count(*) FROM active_installed"), "0");
}

TEST_F(RegistryFixTest, UnloadThatTheSessionDoesNotConfirmKeepsTheIssue) {
    PutFontValue("Far (TrueType)", "//host/share/far.ttf");
    int issue = Issue(4, 5, "Far (TrueType)", "//host/share/far.ttf");
    // The repair needs the session to unload the file. Without its confirmation the issue has to
    // stay open, or the file would remain loaded with no record of it.
    fSession.fMode = TFakeSession::TMode::Refuse;
    // Registry issues are not tied to a font, so the fault carries -1 in place of an id.
    EXPECT_EQ(Run(foRegistryFix, {uint32_t(issue)}, itRegIssueIds).Faults,
              (TFaults{{-1, ifsNoClientAvailable}}));
    EXPECT_EQ(Issues(), std::to_string(issue));
}

TEST_F(RegistryFixTest, PairDataIsRemovedFromTheType1List) {
    {
        // The braces close this registry object before the repair runs, and the result is read
        // through a new one.
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + kType1RegKey, true));
        const std::vector<std::string> lines{"T", "/x/old.pfm", "/x/old.pfb"};
        WriteMultiString(reg, "Old Type", &lines);
    }
    // The two files of a pair are given in one path, separated by "|".
    int issue = Issue(1, 3, "Old Type", "/x/old.pfm|/x/old.pfb");
    EXPECT_TRUE(Run(foRegistryFix, {uint32_t(issue)}, itRegIssueIds).Faults.empty());
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kType1RegKey, false));
    EXPECT_FALSE(reg.ValueExists("Old Type"));
    EXPECT_EQ(Issues(), "");
}

// A lone Type 1 program is registered in the Fonts key as a font of one file: repaired by its
// value's name or by its file there, its .afm beside it left alone.
TEST_F(RegistryFixTest, LoneType1ProgramIsRepairedInTheFontsKey) {
    DiskFolder("lib");
    std::ofstream(PathOf("lib", "lone.pfb")) << "x";
    std::ofstream(PathOf("lib", "lone.afm")) << "x";
    // gone.t1 is never written to disk, so this repair has to manage with the value's name. The
    // second issue has its file in place.
    PutFontValue("Gone (TrueType)", PathOf("lib", "gone.t1"));
    PutFontValue("Lone (TrueType)", PathOf("lib", "lone.pfb"));
    int byName = Issue(1, 3, "Gone (TrueType)", PathOf("lib", "gone.t1"));
    int byFile = Issue(2, 4, "Lone (TrueType)", PathOf("lib", "lone.pfb"));
    EXPECT_TRUE(Run(foRegistryFix, {uint32_t(byName), uint32_t(byFile)}, itRegIssueIds).Faults.empty());
    // Both values were in the Fonts key and not in the Type 1 list, although their extensions are
    // those of Type 1 programs.
    EXPECT_TRUE(FontValues().empty());
    EXPECT_EQ(Issues(), "");
    // A registry repair takes away the value and leaves the file it named.
    EXPECT_TRUE(std::filesystem::exists(PathOf("lib", "lone.pfb")));
    EXPECT_TRUE(std::filesystem::exists(PathOf("lib", "lone.afm")));
}

// A registry that refuses to give up any value.
class TKeepingRegistry : public TFontRegistryCache {
public:
    bool DeleteTTF(const TKeyObject*) override { return false; }
    bool DeleteTTFByName(const std::string&) override { return false; }
};

TEST_F(RegistryFixTest, FailedRegistryStepsLeaveTheIssueOpen) {
    PutFontValue("Stuck (TrueType)", "/x/stuck.ttf");
    PutFontValue("Idle (TrueType)", "/x/idle.ttf");
    int byName = Issue(1, 3, "Stuck (TrueType)", "/x/stuck.ttf");
    int byFile = Issue(2, 4, "Idle (TrueType)", "/x/idle.ttf");
    // A type that the repair does not know. Its key and path are those of the issue before, so
    // only the type can be the reason for its different fault.
    int unknown = Issue(9, 6, "Idle (TrueType)", "/x/idle.ttf");
    // Replaces the registry of the pool's first job, and has to happen before Run so that the job
    // works with it.
    fPool->JobData(0).fRegistryCache = std::make_unique<TKeepingRegistry>();
    EXPECT_EQ(
        Run(foRegistryFix, {uint32_t(byName), uint32_t(byFile), uint32_t(unknown)}, itRegIssueIds).Faults,
        (TFaults{{-1, ifsUninstallFailed}, {-1, ifsUninstallFailed}, {-1, ifsNotAvailable}}));
    EXPECT_EQ(Issues(),
              std::to_string(byName) + "," + std::to_string(byFile) + "," + std::to_string(unknown));
    // The two values set at the start are still there, so the open issues match what the registry
    // holds.
    EXPECT_EQ(FontValues().size(), 2u);
}

} // namespace
