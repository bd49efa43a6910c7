// The session side without the service: the font list and its hash, the workers on temporary
// files, the UNC locator's walk and reports read back with the service's own reader, and the
// readers of the service's packets (their fuzz corpus replayed).
#define CORVANE_FUZZ_REPLAY
#include "../fuzz/session_fuzz.cpp"

#include "clientlib/enumfonts.h"
#include "clientlib/fontloader.h"
#include "clientlib/sessionpaths.h"
#include "clientlib/unclocator.h"
#include "foundation/serialization.h"
#include "foundation/tests/support/fuzzcorpus.h"
#include "foundation/tests/testsupport.h"
#include "platform/fonts.h"
#include "platform/shares.h"
#include "platform/system.h"
#include "service/db/serialization.h"
#include "service/librarymanager/unclocatornode.h"
#include "service/payloads/networklocator.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace clientlib;
namespace fs = std::filesystem;

namespace {

// Resolves a name against the service's font test data in the source tree, so these tests share
// those files instead of keeping copies. The build has to define CORVANE_SOURCE_DIR as a string.
std::string Fixture(const std::string& aName) {
    return std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/" + aName;
}

// Reads the stream byte for byte. A file that cannot be opened gives an empty string and no error,
// so a missing file shows up only in the caller's comparison with the bytes it expects.
std::string ReadAll(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Missing parent folders are created first, so a test can name "a/deep/d.otf" in one call. The
// stream is a temporary that closes at the end of its statement, so the bytes are written before
// the caller goes on. An existing file is replaced.
void WriteAll(const std::string& aPath, const std::string& aBytes) {
    fs::create_directories(fs::path(aPath).parent_path());
    std::ofstream(aPath, std::ios::binary) << aBytes;
}

// The defaults describe a plain TrueType face with character set 0 and pitch 0, so a test spells
// out just the property it varies.
TEnumFontEntry Entry(std::string aFace, std::string aFull, std::string aStyle,
                     uint32_t aType = TRUETYPE_FONTTYPE, uint8_t aCharSet = 0, uint8_t aPitch = 0) {
    TEnumFontEntry e;
    e.FaceName = std::move(aFace);
    e.FullName = std::move(aFull);
    e.StyleName = std::move(aStyle);
    e.FontType = aType;
    e.CharSet = aCharSet;
    e.PitchAndFamily = aPitch;
    e.NtmFlags = NTM_TT_OPENTYPE;
    return e;
}

} // namespace

// ---- Session font list ----

TEST(SessionFonts, FamiliesStylesAndFlagsFollowTheEnumeration) {
    // Entries two to four name the same face and style in different letter case and merge into one
    // style, which gathers the symbol property from the third and the fixed pitch from the fourth.
    // The fifth has the same names but another font type, so it becomes a second style: one font,
    // two styles.
    std::vector<TEnumFontEntry> entries = {
        Entry("Raster", "Raster Regular", "Regular", RASTER_FONTTYPE),
        Entry("Sans", "Sans Bold", "Bold"),
        Entry("sans", "Sans Bold", "Bold", TRUETYPE_FONTTYPE, SYMBOL_CHARSET),
        Entry("SANS", "Sans Bold", "Bold", TRUETYPE_FONTTYPE, 0, FIXED_PITCH),
        Entry("Sans", "Sans Bold", "Bold", DEVICE_FONTTYPE),
    };
    TEnumFonts fonts([&] { return entries; });
    // The list serves as its own lock. It is held to the end of the test because Items() and
    // SubItems() are read by reference below, and it is recursive, so a method that locks again on
    // this thread does not block itself.
    std::lock_guard<std::recursive_mutex> guard(fonts);
    fonts.Refresh();
    ASSERT_EQ(fonts.FontCount(), 1u); // the raster family is left out, case variants are one face
    EXPECT_EQ(fonts.StyleCount(), 2u);
    const auto& styles = fonts.Items()[0]->SubItems();
    EXPECT_EQ(styles[0]->WinType(), TRUETYPE_FONTTYPE);
    EXPECT_TRUE(styles[0]->Symbol());
    EXPECT_TRUE(styles[0]->Mono());
    EXPECT_EQ(styles[0]->FontType(), 2u);
    EXPECT_EQ(styles[1]->WinType(), DEVICE_FONTTYPE);
    EXPECT_FALSE(styles[1]->Symbol());
}

TEST(SessionFonts, HashAndListFormReadBackAsTheServiceReadsThem) {
    std::vector<TEnumFontEntry> entries;
    // The callback copies `entries` as it stands at each call, so editing the vector and calling
    // Refresh plays the part of fonts coming, going or changing.
    TEnumFonts fonts([&] { return entries; });
    std::lock_guard<std::recursive_mutex> guard(fonts);
    fonts.Refresh();
    // No fonts gives the hash 0; the check after two fonts are added relies on that to tell a
    // filled list from an empty one.
    EXPECT_EQ(fonts.Hash(), 0u);
    fonts.SetUserSid("alice");
    std::string data = SerializeFontList(fonts, 7);
    int32_t updateId;
    // The first four bytes carry the update id given to SerializeFontList and the grid starts
    // right behind them, which is why the reader gets data() + 4 and size() - 4.
    std::memcpy(&updateId, data.data(), 4);
    EXPECT_EQ(updateId, 7);
    service::TDBResultSet rows;
    ASSERT_TRUE(service::TStringDBResultSet::DeSerialize(rows, data.data() + 4, data.size() - 4));
    // Even with no fonts there is one row: it holds the text "UserSID" in the first column and the
    // user's id in the second.
    ASSERT_EQ(rows.RowCount(), 1);
    EXPECT_EQ(rows.ColumnCount(), 9);
    service::TDBRow* row = nullptr;
    ASSERT_TRUE(rows.FetchRow(row));
    EXPECT_EQ(row->GetFieldByIndex(0)->GetAsWideString(), "UserSID");
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsWideString(), "alice");

    entries = {Entry("Sans", "Sans Bold", "Bold"), Entry("Serif", "Serif Italic", "Italic")};
    fonts.Refresh();
    const uint32_t hash = fonts.Hash();
    EXPECT_NE(hash, 0u);
    // A second pass over unchanged entries has to give the same hash, or each refresh would look
    // like a change of fonts.
    fonts.Refresh();
    EXPECT_EQ(fonts.Hash(), hash);
    // Face and full name stay as they were, so the new hash shows that the style name alone is
    // enough to change it.
    entries[1].StyleName = "Oblique";
    fonts.Refresh();
    EXPECT_NE(fonts.Hash(), hash);
    data = SerializeFontList(fonts, 0);
    service::TDBResultSet all;
    ASSERT_TRUE(service::TStringDBResultSet::DeSerialize(all, data.data() + 4, data.size() - 4));
    // Two styles and the UserSID row make three.
    EXPECT_EQ(all.RowCount(), 3);
}

// ---- Workers ----

class SessionWorkers : public ::testing::Test {
protected:
    // The library folders are static state shared by the tests of this process. They are cleared
    // here and again in TearDown, so a folder that one test allows is not still allowed in the
    // next. Names are appended directly to fFonts and fOutside, so both need their closing slash.
    void SetUp() override {
        fFonts = platform::ShellFolderPath(platform::TShellFolder::Fonts);
        fs::create_directories(fFonts);
        fOutside = fRoot.Path() + "/outside/";
        fs::create_directories(fOutside);
        TSessionFolders::ClearLibraryFolders();
    }
    void TearDown() override { TSessionFolders::ClearLibraryFolders(); }

    // Makes a queue of one operation. aOld is the file to unload or delete, aNew the file to load.
    // Flags joined with | are ints, hence the narrowing to the 16 bits the item takes.
    static service::TRemoteFontOpList Queue(int32_t aFlags, const std::string& aOld,
                                            const std::string& aNew = {}) {
        service::TRemoteFontOpList queue;
        queue.push_back(std::make_unique<service::TRemoteFontOpItem>(5, 0, uint16_t(aFlags), aOld, aNew));
        return queue;
    }
    // Makes a save of one or two files. The sizes must match the blobs: "first" has 5 bytes and
    // "second" has 6. The second blob is filled in even when aPath2 is empty; such a save is
    // expected to succeed with the first file alone.
    static service::TRemoteFontOpList Save(const std::string& aPath1, const std::string& aPath2 = {}) {
        service::TRemoteFontOpList queue = Queue(service::fifSaveResource, "/old.ttf");
        auto& item = *queue[0];
        item.fPath1 = aPath1;
        item.fBlob1 = "first";
        item.fSize1 = 5;
        item.fPath2 = aPath2;
        item.fBlob2 = "second";
        item.fSize2 = 6;
        return queue;
    }

    testsupport::TempRoot fRoot;
    std::string fFonts, fOutside;
};

TEST_F(SessionWorkers, LoaderCountsEveryAddAndReportsWhatItDid) {
    const std::string font = fFonts + "dejavu.ttf";
    fs::copy_file(Fixture("dejavu-subset.ttf"), font);
    TGlyphraneFontLoader loader;

    auto queue = Queue(service::fifUnload, font); // not loaded: no removal, still reported
    loader.Process(queue);
    EXPECT_EQ(queue[0]->fOpFlags, service::fifUnload);
    EXPECT_EQ(queue[0]->fStatus, 0);

    // Two things are asked for, but just fifLoad comes back: the flags in an answer say what was
    // done, not what was requested.
    queue = Queue(service::fifLoad | service::fifAddToRegistry, "", font);
    loader.Process(queue);
    EXPECT_EQ(queue[0]->fOpFlags, service::fifLoad);
    // Two adds made past the loader bring the count to three, so a single removal would leave the
    // font loaded.
    platform::AddFontResourceEx(font, 0);
    platform::AddFontResourceEx(font, 0);
    EXPECT_EQ(platform::SessionFontCount(font), 3);
    // Old and new are the same file, so the order shows in the count. Unloading first takes 3 to 0
    // and loading then gives 1; loading first would give 4 and then 0.
    queue = Queue(service::fifUnload | service::fifLoad, font, font);
    loader.Process(queue);
    EXPECT_EQ(queue[0]->fOpFlags, service::fifUnload | service::fifLoad);
    EXPECT_EQ(platform::SessionFontCount(font), 1); // all three removed, then added again

    // Three paths in the allowed folder that must still fail to load: a file that is no font, a
    // symbolic link to a good font, and a text file name for which no file exists. Each answers
    // with no flag set and ifsLoadFailed.
    const std::string damaged = fFonts + "damaged.ttf";
    WriteAll(damaged, "not a font");
    const std::string link = fFonts + "link.ttf";
    ASSERT_EQ(symlink(font.c_str(), link.c_str()), 0);
    for (const std::string& path : {damaged, link, fFonts + "notes.txt"}) {
        queue = Queue(service::fifLoad, "", path);
        loader.Process(queue);
        EXPECT_EQ(queue[0]->fOpFlags, 0) << path;
        EXPECT_EQ(queue[0]->fStatus, service::ifsLoadFailed) << path;
    }
    // Takes back the one add that is left, since the session's font count lives outside the
    // fixture and would be seen by later tests.
    platform::RemoveFontResourceEx(font, 0);
}

TEST_F(SessionWorkers, SaverPlacesWholeFilesOnlyInAllowedFolders) {
    TGlyphraneFontSaver saver;
    auto queue = Save(fFonts + "a.pfm", fFonts + "a.pfb");
    saver.Process(queue);
    EXPECT_EQ(queue[0]->fOpFlags, 0); // never the save flag: the answer carries no bytes
    EXPECT_EQ(queue[0]->fStatus, 0);
    EXPECT_EQ(ReadAll(fFonts + "a.pfm"), "first");
    EXPECT_EQ(ReadAll(fFonts + "a.pfb"), "second");

    // The second file cannot be placed: the first keeps its old contents.
    queue = Save(fFonts + "a.pfm", fFonts + "missing/a.pfb");
    // "other" has five bytes like "first", so fSize1 still fits, and a first file replaced too
    // early would show in its contents.
    queue[0]->fBlob1 = "other";
    saver.Process(queue);
    // The folder is an allowed one but does not exist, so this is a failure of the file system and
    // not a refusal: the status differs from the access denied below.
    EXPECT_EQ(queue[0]->fStatus, service::ifsDeleteUnknown);
    EXPECT_EQ(ReadAll(fFonts + "a.pfm"), "first");

    queue = Save(fOutside + "b.ttf");
    saver.Process(queue);
    EXPECT_EQ(queue[0]->fStatus, service::ifsDeleteAccessDenied);
    EXPECT_FALSE(fs::exists(fOutside + "b.ttf"));

    // The folder is allowed here but the name is not that of a font file, so the folder check
    // alone does not let a save through.
    queue = Save(fFonts + "notes.txt");
    saver.Process(queue);
    EXPECT_EQ(queue[0]->fStatus, service::ifsDeleteAccessDenied);

    // The user's own folder below the machine root, never one beside it whose name begins alike.
    const std::string user = platform::CurrentUserName();
    // The two folders differ by one slash: "<root>/users/<user>/" and "<root>users/<user>/".
    // Comparing against the root without a separator after it would accept both.
    for (const auto& [folder, allowed] : {std::pair{fRoot.Path() + "/users/" + user + "/", true},
                                          std::pair{fRoot.Path() + "users/" + user + "/", false}}) {
        fs::create_directories(folder);
        queue = Save(folder + "u.ttf");
        saver.Process(queue);
        EXPECT_EQ(queue[0]->fStatus, allowed ? 0 : service::ifsDeleteAccessDenied) << folder;
        EXPECT_EQ(fs::exists(folder + "u.ttf"), allowed) << folder;
        // This folder lies beside the temporary root and not in it, so removing the root would
        // leave it behind.
        if (!allowed) fs::remove_all(fRoot.Path() + "users");
    }

    // The save refused above is repeated unchanged. It passes now because the folder has been
    // added as a library folder.
    TSessionFolders::AddLibraryFolder(fOutside);
    queue = Save(fOutside + "b.ttf");
    saver.Process(queue);
    EXPECT_EQ(queue[0]->fStatus, 0);
    EXPECT_EQ(ReadAll(fOutside + "b.ttf"), "first");

    // Root is not held back by permission bits, so the check makes sense for ordinary users only.
    if (geteuid() != 0) {
        fs::create_directories(fOutside + "locked");
        // Mode 0500 lets the owner list and enter the folder but not create a file in it.
        chmod((fOutside + "locked").c_str(), 0500);
        queue = Save(fOutside + "locked/c.ttf");
        saver.Process(queue);
        EXPECT_EQ(queue[0]->fStatus, service::ifsDeleteAccessDenied);
        // Write permission is given back so that the folder can be removed with the rest of the
        // temporary root.
        chmod((fOutside + "locked").c_str(), 0700);
    }
    // This comes after both successful and failed saves, so it also covers the pair whose second
    // file could not be placed: its temporary file must not stay behind.
    for (const auto& entry : fs::directory_iterator(fFonts))
        EXPECT_EQ(entry.path().string().find(".vqtmp"), std::string::npos) << entry.path();

    // A queue that asks for no save is not an error for the saver: it does nothing, clears the
    // flags and leaves the status 0.
    queue = Queue(service::fifAddToRegistry, fFonts + "a.pfm");
    saver.Process(queue);
    EXPECT_EQ(queue[0]->fOpFlags, 0);
    EXPECT_EQ(queue[0]->fStatus, 0);
}

TEST_F(SessionWorkers, DeleterReportsGoneFilesAndRefusesOthers) {
    TGlyphraneFontDeleter deleter;
    WriteAll(fFonts + "a.ttf", "x");
    WriteAll(fOutside + "b.ttf", "x");
    const std::string link = fFonts + "link.ttf";
    ASSERT_EQ(symlink((fOutside + "b.ttf").c_str(), link.c_str()), 0);
    // Flags and Status are what the answer must hold. A file already gone counts as deleted, with
    // the flag set and status 0, so asking twice does no harm. The link and the ".." path both
    // begin with the allowed folder yet lead to a file outside it, so a comparison of leading text
    // would not be enough.
    struct TCase {
        std::string Path;
        uint16_t Flags;
        int32_t Status;
    } cases[] = {
        {fFonts + "a.ttf", service::fifDeleteFromDisk, 0},
        {fFonts + "gone.ttf", service::fifDeleteFromDisk, 0},
        {fOutside + "b.ttf", 0, service::ifsDeleteAccessDenied},
        {link, 0, service::ifsDeleteAccessDenied},
        {fFonts + "../outside/b.ttf", 0, service::ifsDeleteAccessDenied},
    };
    for (const TCase& c : cases) {
        // fifLoad is asked for as well and must be missing from each answer, since loading is not
        // the deleter's work.
        auto queue = Queue(service::fifDeleteFromDisk | service::fifLoad, c.Path);
        deleter.Process(queue);
        EXPECT_EQ(queue[0]->fOpFlags, c.Flags) << c.Path;
        EXPECT_EQ(queue[0]->fStatus, c.Status) << c.Path;
    }
    EXPECT_FALSE(fs::exists(fFonts + "a.ttf"));
    // Three cases aimed at this file, directly, through the link and through "..", and none may
    // have removed it.
    EXPECT_TRUE(fs::exists(fOutside + "b.ttf"));
    // A denied access keeps a status of its own, while another error such as EBUSY falls under the
    // unknown one.
    EXPECT_EQ(StatusOfError(EACCES), service::ifsDeleteAccessDenied);
    EXPECT_EQ(StatusOfError(EBUSY), service::ifsDeleteUnknown);
}

TEST_F(SessionWorkers, OnlyAWriteInAFolderNotKnownYetWaitsForTheLibraryList) {
    const TGlyphraneFontLoader loader;
    const TGlyphraneFontSaver saver;
    const TGlyphraneFontDeleter deleter;
    // Here the unload also asks for a delete, which makes the loader a worker that writes.
    // fifUnload alone touches no file on disk and so has no reason to wait.
    const int32_t unloadAndDelete = service::fifUnload | service::fifDeleteFromDiskUser;
    // Waiting pays only where the library list could still change the outcome. Work that writes
    // nothing, lies in a known folder or would be refused whatever the list says goes ahead at
    // once. Worker is a reference to one of the three objects above, and the queues own their
    // items through unique_ptr, so the loop takes the cases by reference.
    struct TCase {
        const TGlyphraneFontWorker& Worker;
        service::TRemoteFontOpList Queue;
        bool Waits;
        const char* Why;
    } cases[] = {
        {saver, Save(fOutside + "b.ttf"), true, "a save outside the known folders"},
        {saver, Save(fFonts + "a.pfm", fOutside + "a.pfb"), true, "the second file of a pair"},
        {saver, Save(fFonts + "a.ttf"), false, "a save in a known folder"},
        {saver, Save(fOutside + "notes.txt"), false, "no font file: no list allows it"},
        {saver, Save(fFonts + "../outside/b.ttf"), false, "not a clean path"},
        {deleter, Queue(service::fifDeleteFromDisk, fOutside + "b.ttf"), true, "a delete outside"},
        {deleter, Queue(service::fifLoad, fOutside + "b.ttf"), false, "no delete asked"},
        {loader, Queue(unloadAndDelete, fOutside + "b.ttf"), true, "an unload that deletes outside"},
        {loader, Queue(service::fifUnload, fOutside + "b.ttf"), false, "an unload alone"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Worker.WritesInUnknownFolders(c.Queue), c.Waits) << c.Why;
    // Once the list names the folder there is nothing to wait for.
    TSessionFolders::SetListedLibraryFolders({fOutside});
    EXPECT_FALSE(saver.WritesInUnknownFolders(Save(fOutside + "b.ttf")));
}

// ---- UNC locator ----

class UNCLocatorWalk : public ::testing::Test {
protected:
    // The mapping sends //host/share to a folder below the temporary root, so the walk needs no
    // network. The callback has to be set before the first job, or that job's packets would reach
    // nobody. It may run on the worker's thread, so it takes fLock before it touches fPackets.
    void SetUp() override {
        fShare = fRoot.Path() + "/share/";
        fs::create_directories(fShare);
        ASSERT_TRUE(platform::SetShareMapping("host", "share", fShare));
        fWorker = foundation::TThreadEx::Create<TUNCLocatorWorker>();
        fWorker->SetOnDataReady([this](const std::string& aData) {
            std::lock_guard<std::mutex> g(fLock);
            fPackets.push_back(aData);
            fCond.notify_all();
        });
    }
    // The worker has to go here and not with the fixture. fWorker is declared before fLock, fCond
    // and fPackets, and members are destroyed in reverse order, so it would otherwise outlive what
    // its callback uses.
    void TearDown() override { fWorker.reset(); }

    // The packets of one cycle, read with the service's reader, up to and with the closing one.
    std::vector<std::vector<service::TNetworkLocatorRecord>> Cycle() {
        // The closing packet ends the loop but is not added, so a size of 1 means one packet with
        // records and then the closing one. fRead keeps its place between calls, and the next
        // Cycle() starts with the packet after that.
        std::vector<std::vector<service::TNetworkLocatorRecord>> cycle;
        std::unique_lock<std::mutex> g(fLock);
        for (;;) {
            // The 60 seconds apply to each packet, not to the whole cycle. The predicate lets
            // packets that arrived before the call through without a wait and ignores stray
            // wake-ups.
            if (!fCond.wait_for(g, std::chrono::seconds(60), [&] { return fRead < fPackets.size(); })) {
                ADD_FAILURE() << "no closing packet";
                return cycle;
            }
            std::vector<service::TNetworkLocatorRecord> records;
            bool finished = false;
            // The packet is read in place while the lock is held, because a push_back from the
            // callback could move the vector's elements.
            service::ReadNetworkLocatorPacket(fPackets[fRead++], records, finished);
            if (finished) return cycle;
            cycle.push_back(std::move(records));
        }
    }

    testsupport::TempRoot fRoot;
    std::string fShare;
    foundation::TThreadExPtr<TUNCLocatorWorker> fWorker;
    std::mutex fLock;
    std::condition_variable fCond;
    std::vector<std::string> fPackets;
    size_t fRead = 0;
};

TEST_F(UNCLocatorWalk, EmptyShareGivesTheRootThenTheClosingPacket) {
    // A share without files still yields a record for its root, marked as scanned, with an empty
    // file list.
    fWorker->IndexDirectory("//host/share/", true, 12, false);
    auto cycle = Cycle();
    ASSERT_EQ(cycle.size(), 1u);
    ASSERT_EQ(cycle[0].size(), 1u);
    EXPECT_EQ(cycle[0][0].Flags, ujfRootFolder | ujfScanned);
    EXPECT_EQ(cycle[0][0].LibId, 12u);
    EXPECT_EQ(cycle[0][0].Path, "//host/share/");
    EXPECT_TRUE(cycle[0][0].Files.empty());
}

TEST_F(UNCLocatorWalk, FoldersAreWalkedDepthFirstWithPairsAndWithoutHiddenOnes) {
    // Only the Type 1 pair has real font contents. lone.pfm and top.ttf hold a single byte and are
    // still expected in the report, so listing a file does not depend on its being a valid font.
    WriteAll(fShare + "a/t1.pfm", ReadAll(Fixture("testtypeone.pfm")));
    WriteAll(fShare + "a/t1.pfb", ReadAll(Fixture("testtypeone.pfb")));
    WriteAll(fShare + "a/lone.pfm", "x");
    WriteAll(fShare + "a/notes.txt", "x");
    WriteAll(fShare + "a/deep/d.otf", "x");
    WriteAll(fShare + "b/e.ttf", "x");
    WriteAll(fShare + ".hidden/h.ttf", "x");
    WriteAll(fShare + "top.ttf", "x");
    // The path is given without its closing slash, yet the records come back with "//host/share/".
    fWorker->IndexDirectory("//host/share", true, 3, false);
    // For each folder there is one inner list per font, holding the names of its files: one name
    // for a single file, two for a Type 1 pair.
    std::map<std::string, std::vector<std::vector<std::string>>> files;
    std::vector<std::string> order;
    for (const auto& packet : Cycle())
        for (const auto& record : packet) {
            // A record with ujfPreCommit continues a folder already reported, so it must not count
            // as a second visit. Its files are still collected below.
            if (!(record.Flags & ujfPreCommit)) order.push_back(record.Path);
            for (const auto& file : record.Files) {
                std::vector<std::string> names;
                for (const auto& res : file)
                    names.push_back(res.Name);
                files[record.Path].push_back(names);
            }
        }
    // Depth first in listing order: a folder's subfolders follow it before its next sibling.
    ASSERT_EQ(order.size(), 4u);
    // The four folders are the root, a, a/deep and b; .hidden is left out together with its font.
    EXPECT_EQ(order[0], "//host/share/");
    // Gives the position in the walk, or order.size(), here 4, for a path that is missing. "Less
    // than 4" therefore just means present: whether a or b comes first is up to the directory
    // listing, so the test does not fix it.
    const auto at = [&](const std::string& aPath) {
        return std::find(order.begin(), order.end(), aPath) - order.begin();
    };
    EXPECT_EQ(at("//host/share/a/deep/"), at("//host/share/a/") + 1);
    EXPECT_LT(at("//host/share/b/"), 4);
    EXPECT_EQ(files["//host/share/"], (std::vector<std::vector<std::string>>{{"top.ttf"}}));
    auto pairs = files["//host/share/a/"];
    // The files of a folder come in listing order, which is not fixed, so they are sorted before
    // the comparison.
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (std::vector<std::vector<std::string>>{{"lone.pfm"}, {"t1.pfm", "t1.pfb"}}));

    // Without recursion the root alone is reported, although a, a/deep and b are still there.
    fWorker->IndexDirectory("//host/share/", false, 4, false);
    auto flat = Cycle();
    ASSERT_EQ(flat.size(), 1u);
    ASSERT_EQ(flat[0].size(), 1u);
}

TEST_F(UNCLocatorWalk, LargeFolderIsReportedInSeveralPackets) {
    // Twenty thousand empty files are enough to fill several packets; their names are all the walk
    // needs here.
    fs::create_directories(fShare + "many");
    for (int i = 0; i < 20000; ++i)
        std::ofstream(fShare + "many/f" + std::to_string(i) + ".ttf");
    fWorker->IndexDirectory("//host/share/many/", true, 1, false);
    auto cycle = Cycle();
    // Where the packets split depends on their size, so the test asks for a minimum and not for an
    // exact number.
    EXPECT_GE(cycle.size(), 3u);
    size_t total = 0;
    for (size_t i = 0; i < cycle.size(); ++i)
        for (const auto& record : cycle[i]) {
            total += record.Files.size();
            // Only the first packet presents the folder as new. Each later one names it again with
            // ujfPreCommit, which tells the reader to add to it and not start over.
            EXPECT_EQ((record.Flags & ujfPreCommit) != 0, i > 0);
        }
    // The exact sum shows that no file is lost or reported twice where one packet ends and the
    // next begins.
    EXPECT_EQ(total, 20000u);
}

TEST_F(UNCLocatorWalk, SingleFileJobsAndUnreachableSharesStillCloseTheirCycle) {
    WriteAll(fShare + "x/t1.pfm", "m");
    WriteAll(fShare + "x/t1.pfb", "bb");
    // A pair travels as one string with its two paths joined by "|". The record then splits it up:
    // Path is the folder and Files holds the bare names.
    fWorker->IndexFile("//host/share/x/t1.pfm|//host/share/x/t1.pfb", 77);
    auto cycle = Cycle();
    ASSERT_EQ(cycle.size(), 1u);
    ASSERT_EQ(cycle[0].size(), 1u);
    const auto& record = cycle[0][0];
    EXPECT_TRUE(record.IsFile);
    EXPECT_EQ(record.LibId, 77u);
    EXPECT_EQ(record.Path, "//host/share/x/");
    ASSERT_EQ(record.Files.size(), 1u);
    ASSERT_EQ(record.Files[0].size(), 2u);
    EXPECT_EQ(record.Files[0][1].Name, "t1.pfb");
    // The size is that of the file on disk, the two bytes of "bb".
    EXPECT_EQ(record.Files[0][1].Size, 2u);

    // No mapping exists for this host. The job still gives one record without files and then
    // closes its cycle, so a reader waiting for the end is not left hanging.
    fWorker->IndexDirectory("//nohost/none/", true, 2, false);
    cycle = Cycle();
    ASSERT_EQ(cycle.size(), 1u);
    EXPECT_TRUE(cycle[0][0].Files.empty());
}

TEST(UNCLocatorData, SerialisingTwiceReportsFilesOnce) {
    TUNCLocatorFolderList list;
    list.push_back(std::make_unique<TUNCLocatorFolder>(nullptr, "//h/s/"));
    list.back()->fFlags = ujfRootFolder | ujfScanned;
    list.back()->fFiles.push_back({{{"a.ttf", 1, 2, 3, 4}}});
    std::vector<service::TNetworkLocatorRecord> records;
    // Starts as true so that the EXPECT_FALSE below proves that the reader set it.
    bool finished = true;
    service::ReadNetworkLocatorPacket(list.Serialize(1, 1, false), records, finished);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(finished);
    EXPECT_EQ(records[0].Files.size(), 1u);
    records.clear();
    // The list is unchanged since the first call, but its file has been reported. The folder is
    // named again, now with ujfPreCommit, and its file list is empty.
    service::ReadNetworkLocatorPacket(list.Serialize(1, 2, false), records, finished);
    EXPECT_EQ(records[0].Flags, ujfRootFolder | ujfScanned | ujfPreCommit);
    EXPECT_TRUE(records[0].Files.empty());
    records.clear();
    // With the last argument true the packet closes the cycle and holds no records, although the
    // list still contains its folder.
    service::ReadNetworkLocatorPacket(list.Serialize(1, 3, true), records, finished);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(records.empty());
}

TEST(UNCLocatorData, GrabbedFilesReadBackWithTheServiceReader) {
    TUNCLocatorGrabberRequest request;
    request.Read1 = request.Read2 = true;
    request.Data1 = "abc";
    request.Data2 = "defg";
    std::string data = SerializeGrabbed(request);
    service::TUNCLocatorResourceBlocks blocks;
    service::ReadUNCLocatorResources(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), 2,
                                     blocks);
    ASSERT_EQ(blocks.Count, 2);
    EXPECT_EQ(blocks.Size[1], 4u);
    request.Read1 = false; // an unread first file answers size 0 and nothing else
    data = SerializeGrabbed(request);
    // Fresh blocks, so the count cannot be left over from the first reading. Two files are asked
    // for again and Read2 is still set, but the data ends after the first size, so Count stops at
    // 1.
    service::TUNCLocatorResourceBlocks none;
    service::ReadUNCLocatorResources(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), 2,
                                     none);
    EXPECT_EQ(none.Count, 1);
    EXPECT_EQ(none.Size[0], 0u);
}

TEST(SessionPackets, ReadersTakeOnlyWhatThePayloadHolds) {
    const std::string path = service::UNCLocatorPathPayload(9, 1, 0, "//h/s/fonts/");
    uint32_t id = 0;
    // Both flags start with the opposite of what the packet says, so the checks fail if the reader
    // leaves either untouched.
    bool all = false, recursive = true;
    std::string read;
    ASSERT_TRUE(
        ReadPathPacket(reinterpret_cast<const uint8_t*>(path.data()), path.size(), id, all, recursive, read));
    EXPECT_EQ(id, 9u);
    EXPECT_TRUE(all);
    EXPECT_FALSE(recursive);
    EXPECT_EQ(read, "//h/s/fonts/");
    // The same buffer with a length of 12, less than the payload holds. The reader must go by the
    // length it is given and refuse, not read on into bytes that happen to be there.
    EXPECT_FALSE(ReadPathPacket(reinterpret_cast<const uint8_t*>(path.data()), 12, id, all, recursive, read));
    // The result has to be above zero, so a replay that found nothing to run does not pass.
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("session"), SessionPacketsFuzz), 0);
}
