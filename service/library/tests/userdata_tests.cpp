/*
 * Drives the user data manager on a test host with its own databases and checks the outcome from
 * two sides: the rows read back by SQL, and the notifications recorded by a listener. The fixture
 * inserts three fonts before the host starts and subscribes the listener afterwards, so the
 * recorded lists stem from the test's own calls. Several tests clear that record after their
 * preparation, since they compare positions or counts in it. The exchange tests work with files in
 * a folder named after the process.
 */
#include "service/db/config.h"
#include "service/library/changenotifier.h"
#include "service/library/userdata.h"
#include "service/library/userdataexchange.h"
#include "service/nodes/testing/servicehost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace service;
using namespace service::testing;
using foundation::TCardinalList;

namespace {

// One broadcast notification, copied out of the borrowed list.
struct TSeen {
    int32_t FontId;
    TChangeNotificationField Field;
    std::string Text; // tags or comment
    int32_t Rating;
    bool operator==(const TSeen&) const = default;
};

// Stands in for a client. Lists gets one entry per broadcast, so its size is the number of
// broadcasts, and a broadcast without changes still leaves an empty entry.
class TListener {
public:
    // The list is borrowed for the length of the call, so the values are copied out. Comment and
    // Rating are read only for changes of their own kind; a rating change therefore shows up with
    // an empty text, as in {fC, nfRating, "", 9}.
    void UserData(const TChangeNotificationList& aList) {
        std::vector<TSeen> copy;
        for (size_t i = 0; i < aList.Count(); ++i) {
            const TChangeNotification& n = aList[i];
            copy.push_back({n.FontId(), n.Field(), n.Field() == nfComment ? n.Comment() : n.Tags(),
                            n.Field() == nfRating ? n.Rating() : 0});
        }
        Lists.push_back(std::move(copy));
        if (Probe) Probed.push_back(Probe());
    }
    void TagManager() {
        ++TagManagerChanges;
        if (Probe) Probed.push_back(Probe());
    }

    std::vector<std::vector<TSeen>> Lists;
    int TagManagerChanges = 0;
    // Run at each broadcast, as a client that reads the catalogue again would.
    std::function<std::string()> Probe;
    std::vector<std::string> Probed;
};

class UserdataManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TUserdataManager>();
        std::string error;
        ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;
        fHost.Exec("DELETE FROM tags"); // the catalogue's starter tags would only blur the tests
        // The arguments after the name make up the exchange UID: 100, 1000, 1700000000 and 0
        // become 00000064-000003E8-6553F100-0000. Beta has a negative signature and file index 1,
        // so those forms go through the round trip as well.
        fA = AddFont("Alpha", 100, 1000, 1700000000, 0);
        fB = AddFont("Beta", -200, 2000, 1700000001, 1);
        fC = AddFont("Gamma", 300, 3000, 1700000002, 0);
        ASSERT_TRUE(fHost.Start(&error)) << error;
        Notifier().AddUserDataChangeNotifier(TUserDataChangedEvent::Of<&TListener::UserData>(&fListener));
        Notifier().AddTagManagerChangedNotifier(
            TTagManagerChangedEvent::Of<&TListener::TagManager>(&fListener));
    }
    // If an assertion in SetUp failed, the host may not be running and there is nothing to
    // unsubscribe. Otherwise the handlers must go here: fListener is declared after fHost and is
    // destroyed before it, so a handler left behind would point at a dead object.
    void TearDown() override {
        if (!fHost.Running()) return;
        Notifier().RemoveUserDataChangeNotifier(TUserDataChangedEvent::Of<&TListener::UserData>(&fListener));
        Notifier().RemoveTagManagerChangedNotifier(
            TTagManagerChangedEvent::Of<&TListener::TagManager>(&fListener));
    }

    // Inserts the fonts and fonts_data rows only. The tests expect a fonts_userdata row with
    // rating 0 and an empty comment afterwards, so the database itself has to supply it. The new
    // id is taken as the highest one, which holds while nothing else inserts fonts.
    uint32_t AddFont(const std::string& aName, int64_t aSig2, int64_t aSize, int64_t aModified, int aIndex) {
        fHost.Exec("INSERT INTO fonts (collection_id) VALUES (1)");
        const std::string id = fHost.Scalar("SELECT MAX(id) FROM fonts");
        fHost.Exec("INSERT INTO fonts_data (font_id, file_index, fonttype_id, fullfontname, signature2, "
                   "original_size, modified) VALUES (" +
                   id + ", " + std::to_string(aIndex) + ", 1, '" + aName + "', " + std::to_string(aSig2) +
                   ", " + std::to_string(aSize) + ", " + std::to_string(aModified) + ")");
        return uint32_t(std::stoul(id));
    }
    TChangeNotifier& Notifier() { return fHost.Module<TChangeNotifier>(); }
    TUserdataManager& Manager() { return fHost.Module<TUserdataManager>(); }

    // The font's tag names, sorted.
    std::string TagsOf(uint32_t aFontId) {
        // The inner query sorts before group_concat joins the names. The join with tags drops
        // pairs whose tag row is gone, so a dead tag id shows up here as a missing name.
        return fHost.Scalar(
            "SELECT IFNULL(group_concat(name, ','), '') FROM (SELECT t.name FROM tags_fonts AS tf "
            "JOIN tags AS t ON t.id = tf.tag_id WHERE tf.font_id = " +
            std::to_string(aFontId) + " ORDER BY t.name)");
    }
    // Uses the same separator and order as the id lists in the notifications, so the two can be
    // compared as strings.
    std::string TagIdsOf(uint32_t aFontId) {
        return fHost.Scalar(
            "SELECT IFNULL(group_concat(tag_id, ', '), '') FROM (SELECT tag_id FROM tags_fonts "
            "WHERE font_id = " +
            std::to_string(aFontId) + " ORDER BY tag_id)");
    }
    // Gives an empty string when there is no such tag, which the tests use to prove a tag's
    // absence.
    std::string TagId(const std::string& aName) {
        return fHost.Scalar("SELECT id FROM tags WHERE name = '" + aName + "'");
    }
    std::string UserData(uint32_t aFontId) {
        return fHost.Scalar("SELECT rating || '|' || comment FROM fonts_userdata WHERE font_id = " +
                            std::to_string(aFontId));
    }
    // The process id in the folder name keeps test processes that run side by side from writing
    // each other's files.
    std::string TempFile(const std::string& aName) {
        const std::string dir = ::testing::TempDir() + "userdata_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        return dir + "/" + aName;
    }

    TTestServiceHost fHost;
    TListener fListener;
    uint32_t fA = 0, fB = 0, fC = 0;
};

using Seen = std::vector<TSeen>;

} // namespace

TEST_F(UserdataManagerTest, SetLeavesExactlyTheGivenTagsOnEveryFont) {
    Manager().TagFontsAdd(TCardinalList{fA}, "Old, Sans");
    Manager().TagFontsAdd(TCardinalList{fB}, "Other");
    fListener.Lists.clear();

    Manager().TagFontsSet(TCardinalList{fA, fB}, " sans ,Serif,,SERIF");
    EXPECT_EQ(TagsOf(fA), "Sans,Serif"); // an existing name in another case is that tag
    EXPECT_EQ(TagsOf(fB), "Sans,Serif");
    EXPECT_EQ(TagsOf(fC), "");
    const std::string ids = TagIdsOf(fA);
    ASSERT_EQ(fListener.Lists.size(), 1u);
    EXPECT_EQ(fListener.Lists[0], (Seen{{int32_t(fA), nfTags, ids, 0}, {int32_t(fB), nfTags, ids, 0}}));

    // Setting an empty list of ids amounts to removing all tags, and the font is still reported,
    // with an empty list.
    Manager().TagFontsSet(TCardinalList{fA}, TCardinalList{});
    EXPECT_EQ(TagsOf(fA), "");
    EXPECT_EQ(fListener.Lists.back(), (Seen{{int32_t(fA), nfTags, "", 0}}));
}

TEST_F(UserdataManagerTest, AddingAnExistingPairChangesNothingAndStillReportsTheList) {
    Manager().TagFontsAdd(TCardinalList{fA}, "Sans");
    const std::string sans = TagId("Sans");
    Manager().TagFontsAdd(TCardinalList{fA}, TCardinalList{uint32_t(std::stoul(sans))});
    EXPECT_EQ(fHost.Scalar("SELECT COUNT(*) FROM tags_fonts"), "1");
    EXPECT_EQ(fHost.Scalar("SELECT origin FROM tags_fonts"), "U");
    EXPECT_EQ(fListener.Lists.back(), (Seen{{int32_t(fA), nfTags, sans, 0}}));
}

TEST_F(UserdataManagerTest, DeleteByNameIgnoresUnknownNamesAndCreatesNoTag) {
    Manager().TagFontsAdd(TCardinalList{fA, fB}, "Sans,Serif");
    Manager().TagFontsDelete(TCardinalList{fA}, "serif,Unknown");
    EXPECT_EQ(TagsOf(fA), "Sans");
    EXPECT_EQ(TagsOf(fB), "Sans,Serif");
    EXPECT_EQ(TagId("Unknown"), "");
    EXPECT_EQ(fListener.Lists.back(), (Seen{{int32_t(fA), nfTags, TagId("Sans"), 0}}));
    Manager().TagFontsDelete(TCardinalList{fB}, TCardinalList{uint32_t(std::stoul(TagId("Sans"))), 9999});
    EXPECT_EQ(TagsOf(fB), "Serif");
}

TEST_F(UserdataManagerTest, AFailingSetRollsBackAndBroadcastsNothing) {
    Manager().TagFontsAdd(TCardinalList{fA}, "Keep");
    Manager().TagFontsAdd(TCardinalList{fB}, "Mine");
    fListener.Lists.clear();
    // Refuses inserts for fB alone. By the time it fires, the old tags of both fonts are deleted,
    // Fresh is created and fA has it, so the checks below prove that all of this is undone
    // together.
    fHost.Exec("CREATE TRIGGER refuse BEFORE INSERT ON tags_fonts WHEN NEW.font_id = " + std::to_string(fB) +
               " BEGIN SELECT RAISE(ABORT, 'refused'); END");

    EXPECT_THROW(Manager().TagFontsSet(TCardinalList{fA, fB}, "Fresh"), EUserdataManagerException);
    EXPECT_EQ(TagsOf(fA), "Keep");
    EXPECT_EQ(TagsOf(fB), "Mine");
    EXPECT_EQ(TagId("Fresh"), ""); // the tag created on the way is gone too
    EXPECT_TRUE(fListener.Lists.empty());

    // The tag cache forgot the rolled-back tag: the name is created afresh, not reused by a dead id.
    fHost.Exec("DROP TRIGGER refuse");
    // Had the cache kept the old id, no tag row would be inserted and TagsOf, which joins with
    // tags, would find no name.
    Manager().TagFontsAdd(TCardinalList{fC}, "Fresh");
    EXPECT_EQ(TagsOf(fC), "Fresh");
}

TEST_F(UserdataManagerTest, ListenersHearOfChangesOnlyOnceAnotherConnectionCanReadThem) {
    // Reads through the host rather than through the manager, so changes not yet committed would
    // not show. For the first call the parts are "Sans", "0|" and "1", joined to "Sans|0||1".
    fListener.Probe = [this] {
        return TagsOf(fA) + "|" + UserData(fA) + "|" + fHost.Scalar("SELECT COUNT(*) FROM tags");
    };
    Manager().TagFontsSet(TCardinalList{fA}, "Sans");
    Manager().NoteFonts(TCardinalList{fA}, "note");
    Manager().AddTag("Display");
    EXPECT_EQ(fListener.Probed, (std::vector<std::string>{"Sans|0||1", "Sans|0|note|1", "Sans|0|note|2"}));
}

TEST_F(UserdataManagerTest, TagListOperations) {
    Manager().AddTag("Display");
    Manager().AddTag("DISPLAY"); // the same tag
    EXPECT_EQ(fHost.Scalar("SELECT COUNT(*) FROM tags"), "1");
    // Both calls announce a change, including the second, which created nothing.
    EXPECT_EQ(fListener.TagManagerChanges, 2);

    Manager().TagFontsAdd(TCardinalList{fA, fB}, "Display");
    const uint32_t display = uint32_t(std::stoul(TagId("Display")));
    fListener.Lists.clear();
    // Of these 200 characters the first 128 are kept, two blanks and 126 x, and trimming leaves
    // the 126 x.
    Manager().RenameTag(display, "  " + std::string(198, 'x'));
    EXPECT_EQ(fHost.Scalar("SELECT name FROM tags WHERE id = " + std::to_string(display)),
              std::string(126, 'x'));
    ASSERT_EQ(fListener.Lists.size(), 1u);
    EXPECT_EQ(fListener.Lists[0].size(), 2u);

    std::unique_ptr<TDBResultSet> used = Manager().GetTagList();
    EXPECT_EQ(used->RowCount(), 1);
    EXPECT_EQ(used->GetColumnName(0), "tag_id");
    Manager().AddTag("Spare");
    std::unique_ptr<TDBResultSet> all = Manager().GetFullTagList();
    EXPECT_EQ(all->RowCount(), 2);
    EXPECT_EQ(all->GetColumnName(2), "num");

    const std::string spare = TagId("Spare");
    Manager().DeleteUnused();
    EXPECT_EQ(TagId("Spare"), "");
    Manager().AddTag("Spare"); // a new row, not the deleted one
    EXPECT_NE(TagId("Spare"), spare);
    // A stale cache entry would make AddTag insert nothing. The name would then be missing, and an
    // empty result also differs from the old id, so this second check is needed to tell the cases
    // apart.
    EXPECT_NE(TagId("Spare"), "");

    Manager().DeleteTags(TCardinalList{uint32_t(std::stoul(TagId("Spare")))});
    EXPECT_EQ(TagId("Spare"), "");
}

// fA carries both tags and fB only the second. After the merge two rows remain for Sans, one per
// font, because the pair fA already had is not inserted twice.
TEST_F(UserdataManagerTest, MergeMovesTheFontsToTheFirstTag) {
    Manager().TagFontsAdd(TCardinalList{fA}, "Sans");
    Manager().TagFontsAdd(TCardinalList{fA, fB}, "Grotesk");
    const uint32_t sans = uint32_t(std::stoul(TagId("Sans"))),
                   grotesk = uint32_t(std::stoul(TagId("Grotesk")));
    EXPECT_THROW(Manager().TagMerge(TCardinalList{}), std::out_of_range);
    fListener.Lists.clear();
    Manager().TagMerge(TCardinalList{sans});
    EXPECT_EQ(TagsOf(fB), "Grotesk"); // a single id merges nothing
    Manager().TagMerge(TCardinalList{sans, grotesk});
    EXPECT_EQ(TagId("Grotesk"), "");
    EXPECT_EQ(fHost.Scalar("SELECT COUNT(*) FROM tags_fonts WHERE tag_id = " + std::to_string(sans)), "2");
    ASSERT_FALSE(fListener.Lists.empty());
    EXPECT_EQ(fListener.Lists.back().size(), 2u);
}

TEST_F(UserdataManagerTest, NotesAndRatingsAreStoredAndReported) {
    Manager().NoteFonts(TCardinalList{fA, fB}, "a note");
    Manager().RateFont(fC, 9);
    Manager().RateFonts(TCardinalList{fA}, -3);
    EXPECT_EQ(UserData(fA), "-3|a note");
    EXPECT_EQ(UserData(fB), "0|a note");
    EXPECT_EQ(UserData(fC), "9|");
    ASSERT_EQ(fListener.Lists.size(), 3u);
    EXPECT_EQ(fListener.Lists[0],
              (Seen{{int32_t(fA), nfComment, "a note", 0}, {int32_t(fB), nfComment, "a note", 0}}));
    EXPECT_EQ(fListener.Lists[1], (Seen{{int32_t(fC), nfRating, "", 9}}));

    Manager().RandomRating();
    EXPECT_EQ(fHost.Scalar("SELECT COUNT(*) FROM fonts_userdata WHERE rating < 0 OR rating > 99"), "0");
    EXPECT_EQ(fListener.Lists.back().size(), 3u);
    for (const TSeen& seen : fListener.Lists.back())
        EXPECT_EQ(seen.Field, nfRating);
}

TEST_F(UserdataManagerTest, ExportThenImportRestoresEveryNoteRatingAndTag) {
    // The file keeps the low 32 bits of each value, here FFFFFFF0, 2A05F200 and 00000000, and the
    // import must still find the font by them.
    const uint32_t huge = AddFont("Huge", 0xFFFFFFF0LL, 5000000000LL, 1LL << 33, 0); // beyond 32 bits
    // The line break is already CR LF, the form in which the file returns it; a lone LF would come
    // back changed.
    Manager().NoteFonts(TCardinalList{fA}, "x < y & z\r\nsecond line");
    Manager().NoteFonts(TCardinalList{huge}, "big");
    Manager().RateFont(fA, 5);
    Manager().RateFont(fB, -1);
    Manager().TagFontsAdd(TCardinalList{fA, fB}, "Sans,Ünïcode");
    Manager().TagFontsAdd(TCardinalList{huge}, "Large");
    std::map<uint32_t, std::string> before;
    for (uint32_t id : {fA, fB, fC, huge})
        before[id] = UserData(id) + "|" + TagsOf(id);

    const std::string path = TempFile("export.xml");
    Manager().DataExport(path);
    // Wipes the values and the pairs but leaves the tag rows, so the import finds the names again
    // instead of creating them.
    fHost.Exec("UPDATE fonts_userdata SET rating = 0, comment = ''");
    fHost.Exec("DELETE FROM tags_fonts");
    fListener.Lists.clear();

    Manager().DataImport(path);
    for (uint32_t id : {fA, fB, fC, huge})
        EXPECT_EQ(UserData(id) + "|" + TagsOf(id), before[id]) << id;
    ASSERT_EQ(fListener.Lists.size(), 1u);
    EXPECT_EQ(fListener.Lists[0].size(), 4u * 3); // note, rating and tags of each font
}

TEST_F(UserdataManagerTest, ExportWritesEmptyTagsAndLeavesOutTagsWithoutAName) {
    Manager().TagFontsAdd(TCardinalList{fA}, "Sans");
    // Pairs the font with an id that has no row in tags, so the export finds no name for it.
    fHost.Exec("INSERT INTO tags_fonts (tag_id, font_id, origin) VALUES (9999, " + std::to_string(fA) +
               ", 'U')");
    const std::string path = TempFile("tags.xml");
    Manager().DataExport(path);
    TFontDataExchanger file;
    file.LoadFromFile(path);
    std::map<std::string, std::string> tags;
    for (const TFontDataItem& item : file.FontDataList())
        tags[item.UID()] = item.Tags;
    // The keys are the hexadecimal forms of the values given to fA and fC: 300 is 12C, 3000 is BB8
    // and 1700000002 is 6553F102. fC has no tags and still gets an item, with an empty tag text.
    EXPECT_EQ(tags["00000064-000003E8-6553F100-0000"], "Sans");
    EXPECT_EQ(tags["0000012C-00000BB8-6553F102-0000"], "");
}

TEST_F(UserdataManagerTest, ImportOfUnmatchedOrMalformedFilesChangesNothing) {
    Manager().TagFontsAdd(TCardinalList{fA}, "Keep");
    Manager().RateFont(fA, 4);
    fListener.Lists.clear();
    const std::string unmatched = TempFile("unmatched.xml");
    std::ofstream(unmatched) << "<DATA><LettrixData><FontItems><FontItem><UID>1-2-3-4</UID><Rating>9</Rating>"
                                "</FontItem></FontItems></LettrixData></DATA>";
    Manager().DataImport(unmatched);
    ASSERT_EQ(fListener.Lists.size(), 1u);
    EXPECT_TRUE(fListener.Lists[0].empty()); // an empty change still goes out

    const std::string malformed = TempFile("malformed.xml");
    // The first item names fA and would set its rating to 1; the second holds an unknown element.
    // The file is read to its end before anything is written, so fA keeps its 4.
    std::ofstream(malformed)
        << "<DATA><LettrixData><FontItems><FontItem><UID>00000064-000003E8-6553F100-0000</UID>"
           "<Rating>1</Rating></FontItem><FontItem><Comment/></FontItem></FontItems>"
           "</LettrixData></DATA>";
    EXPECT_THROW(Manager().DataImport(malformed), EFontDataExchangerException);
    EXPECT_EQ(UserData(fA), "4|");
    EXPECT_EQ(TagsOf(fA), "Keep");
    EXPECT_EQ(fListener.Lists.size(), 1u);
}

TEST_F(UserdataManagerTest, ExchangeFilesOnlyOutsideTheServicesOwnFolders) {
    const std::string link = TempFile("data_link");
    // A link left by an earlier run with the same process id would make the creation throw. The
    // call removes the link itself, not the folder it points to.
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(config::DataFolder(), link);
    struct Case {
        std::string path;
        bool allowed;
    } cases[] = {
        {TempFile("fine.xml"), true},
        {"relative.xml", false},
        {"", false},
        {config::DataFolder() + "fonts.db3", false},
        {config::DataFolder() + "new.xml", false},
        {config::VaultFolder() + "x.xml", false},
        {config::CacheFolder() + "sub/x.xml", false},
        {TempFile("./sub/../ok.xml"), true},
        {link + "/fonts.db3", false}, // through a symbolic link
    };
    for (const Case& c : cases) {
        if (c.allowed)
            EXPECT_NO_THROW(Manager().CheckExchangePath(c.path)) << c.path;
        else
            EXPECT_THROW(Manager().CheckExchangePath(c.path), EUserdataManagerException) << c.path;
    }
    const std::string before = fHost.Scalar("SELECT COUNT(*) FROM fonts");
    EXPECT_THROW(Manager().DataExport(config::MainDatabasePath()), EUserdataManagerException);
    EXPECT_EQ(fHost.Scalar("SELECT COUNT(*) FROM fonts"), before); // the catalogue was not overwritten
}
