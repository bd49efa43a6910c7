// The font tree against the real service on a temporary root: a library folder of real fonts is
// indexed, the service's view generator serialises the view, the tree lists every catalogued font
// under its family, draws each visible preview from the font's own file, and a tag change made
// elsewhere reaches its row through the change notifier module without a new view.
#include "app/client/changenotifier.h"
#include "app/client/log.h"
#include "app/fontlist/fonttreemodel.h"
#include "app/fontlist/tests/qtapp.h"
#include "app/fontlist/tests/viewfixture.h"

#include "foundation/mainthread.h"
#include "foundation/strings.h"
#include "foundation/testing/waituntil.h"
#include "platform/fonts.h"
#include "platform/sync.h"
#include "service/db/virtualset.h"
#include "service/fontops/fontoperator.h"
#include "service/host/settings.h"
#include "service/indexing/filesystemprovider.h"
#include "service/indexing/fontindexer.h"
#include "service/indexing/fontlocator.h"
#include "service/indexing/fontpreindexer.h"
#include "service/indexing/resourcegrabber.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/library/userdata.h"
#include "service/librarymanager/librarymanager.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include <QHeaderView>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

using namespace app;

namespace {

// Stands in for the client layer's font cache: loads a collection's catalogued file privately and
// reports the face it loaded.
class TFileFontCache : public IFontTreeFontCache {
public:
    explicit TFileFontCache(service::testing::TTestServiceHost& aHost) : fHost(aHost) {}
    // Cache puts a path in fLoaded only after AddFontResourceEx succeeded, and once per
    // collection, so the removals here match the registrations one for one.
    ~TFileFontCache() override {
        for (const auto& [collection, path] : fLoaded)
            platform::RemoveFontResourceEx(path, platform::FR_PRIVATE);
    }
    // A collection that is already loaded is left alone, so it is registered once however often it
    // is asked for. When there is no file or the load fails, nothing is recorded: QueryCache goes
    // on answering cqrNotCached and a later call tries again.
    void Cache(int32_t aCollectionId, const std::string& aFullFontName, int32_t) override {
        if (fLoaded.count(aCollectionId)) return;
        const std::string path = File(aCollectionId);
        if (path.empty() || platform::AddFontResourceEx(path, platform::FR_PRIVATE) == 0) return;
        fLoaded[aCollectionId] = path;
        fNames[aCollectionId] = aFullFontName;
        // Comes after the file is registered, so that the next lookup of a face can find it.
        FlushFontFaceLookup();
    }
    // The name given back is the one passed to the Cache call that loaded the file; it is not read
    // from the font, and the name asked about here is ignored.
    TFontCacheQueryInfo QueryCache(int32_t aCollectionId, const std::string&) override {
        auto it = fNames.find(aCollectionId);
        if (it == fNames.end()) return {cqrNotCached, ""};
        return {cqrCached, it->second};
    }
    // The three columns are joined as they are, with no separator added. Cache takes an empty
    // answer for "no file", and the test uses the same query for the path it expects each preview
    // to be drawn from.
    std::string File(int32_t aCollectionId) {
        return fHost.Scalar("SELECT P.path || R.file_name || R.file_extension FROM resources R JOIN "
                            "resource_paths P ON P.id = R.file_path_id WHERE R.collection_id = " +
                            std::to_string(aCollectionId));
    }

private:
    service::testing::TTestServiceHost& fHost;
    std::map<int32_t, std::string> fLoaded, fNames;
};

class FontTreeRealService : public ::testing::Test {
protected:
    // The provider is registered and the modules are added before Start, so they are in place when
    // the host comes up.
    void SetUp() override {
        service::TFontLocator::RegisterProvider(service::TFileSystemProvider::Class());
        auto& host = fView.Host();
        host.AddModule<service::TServiceSettings>();
        host.AddModule<service::TResourceVault>();
        host.AddModule<service::TResourceManager>();
        host.AddModule<service::TCycleManager>();
        host.AddModule<service::TChangeNotifier>();
        host.AddModule<service::TFontIndexer>();
        host.AddModule<service::TResourceGrabber>();
        host.AddModule<service::TFontPreIndexer>();
        host.AddModule<service::TFontLocator>();
        host.AddModule<service::TFontOperator>();
        host.AddModule<service::TUserdataManager>();
        host.AddModule<service::TLibraryManager>();
        std::string error;
        ASSERT_TRUE(host.Start(&error)) << error;
        fFolder = host.Root() + "/library";
        std::filesystem::create_directories(fFolder);
        // Fonts that are not installed are passed over without an error, so the folder ends up
        // with none to four files. The test counts what is there and doesn't rely on four.
        for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"}) {
            const std::string source = std::string("/usr/share/fonts/truetype/dejavu/") + name;
            if (std::filesystem::exists(source)) std::filesystem::copy_file(source, fFolder + "/" + name);
        }
    }
    service::testing::TTestServiceHost& Host() { return fView.Host(); }
    // std::stoi throws on text that doesn't begin with a number, an empty answer included, so the
    // query has to yield a number, as COUNT(1) does.
    int Int(const std::string& aSQL) { return std::stoi(Host().Scalar(aSQL)); }

    app::testing::TViewFixture fView;
    std::string fFolder;
};

} // namespace

TEST_F(FontTreeRealService, ListsCataloguedFontsDrawsTheirFacesAndPatchesTagChanges) {
    app::testing::EnsureApplication();
    if (!getenv("DEBUGLOG")) SetLogSink([](const std::string&, const std::string&) {});
    // This thread takes the main thread's part: it is the one that calls CheckSynchronize further
    // down.
    foundation::TMainThread::SetId(platform::CurrentThreadId());
    const size_t files = std::distance(std::filesystem::directory_iterator(fFolder), {});
    if (files == 0) GTEST_SKIP() << "no DejaVu fonts installed";
    auto& library = Host().Module<service::TLibraryManager>();
    library.AddEntry(foundation::Utf8ToUtf16(fFolder), 0x0002, 0);
    // Two things must hold before the view is taken: the one library row has been refreshed with
    // none of the bits in 6656 (4096 + 2048 + 512) left in its flags, and at least as many fonts
    // are available as there are files. A view taken earlier could lack fonts.
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            return Int("SELECT COUNT(1) FROM library WHERE forcerefresh = 'N' AND refreshed > 0 AND "
                       "(CAST(flags AS integer) & 6656) = 0") == 1 &&
                   Int("SELECT COUNT(1) FROM fonts WHERE available = 'Y'") >= int(files);
        },
        std::chrono::milliseconds(60000)));

    // The view is serialised this once. Whatever the rows show of the later tag change must
    // therefore have come through ApplyChanges.
    const app::testing::TViewBytes bytes = fView.View();
    auto data = std::make_unique<TFontDataSet>();
    ASSERT_TRUE(data->DeSerialize(bytes.FontData.data(), bytes.FontData.size()));
    auto info = std::make_unique<TFontInfoSet>();
    info->DeSerialize(bytes.FontInfo.data(), uint32_t(bytes.FontInfo.size()));

    // Declared before the widget, which is given its address, so it is destroyed after the widget.
    TFileFontCache cache(Host());
    TFontTreeWidget widget;
    widget.SetFontCache(&cache);
    widget.resize(900, 400);
    // With families grouped, Roots() gives the family rows and ShownChildren their fonts, which
    // the listing loop below depends on.
    widget.Tree().SetFamilyGrouping(true);
    widget.Tree().SetViewData(std::move(data), std::move(info));
    widget.Tree().ExpandFamilies();

    // Every catalogued font, under the family the catalogue gives it.
    std::map<int32_t, std::string> catalogue;
    {
        std::unique_ptr<service::TDBResultSet> rows = Host().DB().NewResultSet();
        ASSERT_TRUE(Host().DB().Query(std::string_view("SELECT D.font_id, F.name FROM fonts_data D JOIN families F "
                                                       "ON F.id = D.family_id"),
                                      rows.get()));
        service::TDBRow* row;
        while (rows->FetchRow(row))
            catalogue[row->GetFieldByIndex(0)->GetAsInteger()] = row->GetFieldByIndex(1)->GetAsWideString();
    }
    // Stricter than the wait above, which accepts more fonts than files: here each file must have
    // given exactly one font.
    ASSERT_EQ(catalogue.size(), files);
    // Comparing whole maps finds a missing font, an extra one and one under the wrong family
    // alike.
    std::map<int32_t, std::string> listed;
    const TVirtualFontTreeView& tree = widget.Tree();
    for (int32_t family : tree.Roots())
        for (int32_t font : tree.ShownChildren(family))
            listed[tree.Node(font).Info->FontId] = tree.FamilyCellText(family, ctFontFamilyName);
    EXPECT_EQ(listed, catalogue);

    // The previews on screen: asked of the font cache, then drawn from each font's own file.
    widget.show();
    QApplication::processEvents();
    widget.RequestPreviews();
    QImage image(widget.size(), QImage::Format_ARGB32);
    // Painting into an image runs the drawing code at a known moment, so the preview records can
    // be read straight after it.
    widget.render(&image);
    for (const auto& [fontId, family] : catalogue) {
        ASSERT_EQ(widget.PreviewRecords().count(fontId), 1u) << family;
        // Preview records are keyed by font id and the cache by collection id, hence the step from
        // one to the other.
        const int32_t collection = Int("SELECT collection_id FROM fonts WHERE id = " + std::to_string(fontId));
        EXPECT_EQ(widget.PreviewRecords().at(fontId).File, cache.File(collection)) << family;
    }

    // A tag set elsewhere: the service announces it, the change notifier module hands it over on the
    // main thread, and the row changes in place.
    TLettrixChangeNotifier notifier;
    // Hooked up after the view was loaded, so only a rebuild caused by the tag change would count.
    int rebuilt = 0;
    widget.Tree().OnStructureChanged = [&] { ++rebuilt; };
    // ApplyChanges patches the rows and fills the two flags, which InfoSetChanged then takes, so
    // the order of the calls matters.
    const int listener = notifier.UserDataChanged().Add([&](const std::string& aBytes) {
        service::TChangeNotificationList changes;
        changes.DeSerialize(aBytes);
        bool avail = false, active = false;
        widget.Tree().ApplyChanges(changes, avail, active);
        widget.Tree().InfoSetChanged(avail, active);
    });
    // Changed may be called on one of the service's threads while the test polls heard, so both
    // take this lock.
    std::mutex lock;
    std::vector<std::string> heard;
    struct TForward {
        std::mutex* Lock;
        std::vector<std::string>* Heard;
        void Changed(const service::TChangeNotificationList& aList) {
            std::lock_guard<std::mutex> guard(*Lock);
            // Kept as bytes, since that is the form OnUserDataChanged takes, and so nothing refers
            // to the list once the callback has returned.
            Heard->push_back(aList.Serialize());
        }
    } forward{&lock, &heard};
    auto& serviceNotifier = Host().Module<service::TChangeNotifier>();
    serviceNotifier.AddUserDataChangeNotifier(service::TUserDataChangedEvent::Of<&TForward::Changed>(&forward));
    const int32_t tagged = catalogue.begin()->first;
    // Found before the tag is set and read after the change: the assertions at the end see the new
    // tag only if this very row was patched in place.
    const TFontInfoRow* row = nullptr;
    const TFontInfoSet& rows = *widget.Tree().InfoSet();
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows.FontId(r) == tagged) row = rows[r];
    ASSERT_NE(row, nullptr);
    Host().Module<service::TUserdataManager>().TagFontsAdd(foundation::TCardinalList{uint32_t(tagged)}, "Serif");
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return !heard.empty();
        },
        std::chrono::milliseconds(60000)));
    // Unsubscribed with the same method and object as at registration, and before the library
    // thread walks heard without the lock.
    serviceNotifier.RemoveUserDataChangeNotifier(service::TUserDataChangedEvent::Of<&TForward::Changed>(&forward));
    // What the pipe carries reaches the program's module on a library thread.
    std::atomic<bool> delivered{false};
    std::thread libraryThread([&] {
        for (const std::string& bytes : heard)
            TLettrixChangeNotifier::OnUserDataChanged(&notifier, reinterpret_cast<const uint8_t*>(bytes.data()),
                                                      uint32_t(bytes.size()));
        delivered = true;
    });
    // The main thread keeps serving synchronised calls until the deliveries are done. A bare join
    // would hang if OnUserDataChanged waited for the main thread.
    while (!delivered)
        foundation::TMainThread::CheckSynchronize();
    libraryThread.join();
    notifier.UserDataChanged().Remove(listener);
    const std::string tagId = Host().Scalar("SELECT id FROM tags WHERE name = 'Serif'");
    // The row holds tag ids as text, not names, so the name is first turned into its id.
    EXPECT_EQ(foundation::Trim(row->TagString), tagId);
    // The patch fills TagString and raises TagsDirty but leaves HasTags false, so just after a
    // change HasTags alone doesn't tell whether a font has tags.
    EXPECT_FALSE(row->HasTags);
    EXPECT_TRUE(row->TagsDirty);
    EXPECT_EQ(rebuilt, 0);
    SetLogSink(nullptr);
}
