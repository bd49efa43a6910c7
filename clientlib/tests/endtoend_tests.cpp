// Every feature of the library against the service with its real modules: a library folder of
// fonts is added and indexed, and each interface is used on what the service then holds.
#include "clientlib/tests/support.h"

#include "foundation/cardinallist.h"
#include "foundation/strings.h"
#include "foundation/testing/waituntil.h"
#include "service/db/serialization.h"
#include "service/fontops/fontoperator.h"
#include "service/fontops/registryfixer.h"
#include "service/fontops/registryfixernode.h"
#include "service/generators/previewgenerator.h"
#include "service/generators/summarygenerator.h"
#include "service/generators/viewgenerator.h"
#include "service/generators/viewgeneratorjob.h"
#include "service/generators/viewgeneratorpool.h"
#include "service/host/settings.h"
#include "service/indexing/filesystemprovider.h"
#include "service/indexing/fontindexer.h"
#include "service/indexing/fontlocator.h"
#include "service/indexing/fontpreindexer.h"
#include "service/indexing/resourcegrabber.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/library/groupmanager.h"
#include "service/library/ignoredfonts.h"
#include "service/library/pluginmanager.h"
#include "service/library/statistics.h"
#include "service/library/userdata.h"
#include "service/librarymanager/librarymanager.h"
#include "service/librarymanager/librarymanagernode.h"
#include "service/nodes/changenotifier.h"
#include "service/nodes/cyclemanager.h"
#include "service/nodes/groupmanagernode.h"
#include "service/nodes/ignoredfonts.h"
#include "service/nodes/pluginmanagernode.h"
#include "service/nodes/previewgenerator.h"
#include "service/nodes/settings.h"
#include "service/nodes/summarygenerator.h"
#include "service/nodes/userdatanode.h"
#include "service/nodes/viewgenerator.h"
#include "service/payloads/changenotification.h"
#include "service/payloads/fontpreview.h"
#include "service/payloads/fontsummary.h"
#include "service/payloads/groupitem.h"
#include "service/payloads/userdatapayload.h"
#include "service/payloads/viewparts.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>

using namespace clientlib;
using namespace clienttest;

namespace {

// The last answer of each request id, as the callbacks received it.
struct TAnswers {
    std::mutex Lock;
    std::map<uint32_t, std::string> Data;
    std::vector<std::string> Notices;

    static void Ready(void* aSelf, uint32_t aId, const uint8_t* aData, uint32_t aSize) {
        auto* self = static_cast<TAnswers*>(aSelf);
        std::lock_guard<std::mutex> g(self->Lock);
        self->Data[aId] = std::string(reinterpret_cast<const char*>(aData), aSize);
    }
    static void ViewReady(void* aSelf, uint32_t aId, const uint8_t* a1, const uint8_t*, const uint8_t*,
                          uint32_t s1, uint32_t, uint32_t) {
        Ready(aSelf, aId, a1, s1);
    }
    void Notice(std::string aText) {
        std::lock_guard<std::mutex> g(Lock);
        Notices.push_back(std::move(aText));
    }
    // Waits for the answer of aId and takes it.
    std::optional<std::string> Take(int32_t aId, int aTimeoutMs = 30000) {
        std::optional<std::string> answer;
        foundation::testing::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> g(Lock);
                auto it = Data.find(uint32_t(aId));
                if (it == Data.end()) return false;
                answer = it->second;
                Data.erase(it);
                return true;
            },
            std::chrono::milliseconds(aTimeoutMs));
        return answer;
    }
    bool Heard(const std::string& aNotice) {
        return foundation::testing::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> g(Lock);
                return std::find(Notices.begin(), Notices.end(), aNotice) != Notices.end();
            },
            std::chrono::milliseconds(20000));
    }
};

bool ReadGrid(const std::string& aBytes, service::TDBResultSet& aRows) {
    return service::TStringDBResultSet::DeSerialize(aRows, aBytes.data(), aBytes.size());
}

// The rows of a grid, -1 when it does not read.
int Rows(const std::string& aBytes) {
    service::TDBResultSet rows;
    return ReadGrid(aBytes, rows) ? rows.RowCount() : -1;
}

class EndToEnd : public ServiceTest {
protected:
    void AddServiceParts() override {
        using namespace service;
        TFontLocator::RegisterProvider(TFileSystemProvider::Class());
        TRegistryFixerWorker::SetIntervals(600000, 600000);
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TResourceVault>();
        fHost.AddModule<TResourceManager>();
        fHost.AddModule<TCycleManager>();
        fHost.AddModule<TStatisticsModule>();
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TFontIndexer>();
        fHost.AddModule<TResourceGrabber>();
        fHost.AddModule<TFontPreIndexer>();
        fHost.AddModule<TFontLocator>();
        fHost.AddModule<TFontOperator>();
        fHost.AddModule<TUserdataManager>();
        fHost.AddModule<TLibraryManager>();
        fHost.AddModule<TGroupManager>();
        fHost.AddModule<TViewGenerator>();
        fHost.AddModule<TSummaryGenerator>();
        fHost.AddModule<TPreviewGenerator>();
        fHost.AddModule<TPluginManager>();
        fHost.AddModule<TRegistryFixerModule>();
        fHost.AddModule<TIgnoredFontsModule>();
        fHost.AddNode<TPipeChangeNotifierNode>();
        fHost.AddNode<TVQKDXSettingsNode>();
        fHost.AddNode<TVQKDXViewGeneratorNode>();
        fHost.AddNode<TVQKDXSummaryGeneratorNode>();
        fHost.AddNode<TVQKDXPreviewGeneratorNode>();
        fHost.AddNode<TPipeCycleManager>();
        fHost.AddNode<TVQKDXPluginManagerNode>();
        fHost.AddNode<TVQKDXGroupManagerNode>();
        fHost.AddNode<TVQKDXUserdataManagerNode>();
        fHost.AddNode<TVQKDXLibraryManagerNode>();
        fHost.AddNode<TVQKDXRegistryFixerNode>();
        fHost.AddNode<TVQKDXIgnoredFontsNode>();
    }
    std::string Scalar(const std::string& aSQL) { return fHost.Scalar(aSQL); }
    int Int(const std::string& aSQL) { return std::stoi(Scalar(aSQL)); }

    std::string EntryGrid(const std::string& aPath) {
        std::unique_ptr<service::TDBQuery> query(
            fHost.DB().NewPreparedQuery("SELECT ? AS id, ? AS path, ? AS flags, ? AS interval"));
        query->BindInteger(0);
        query->BindText(aPath);
        query->BindInteger(3);
        query->BindInteger(0);
        std::unique_ptr<service::TDBResultSet> result = fHost.DB().NewResultSet();
        EXPECT_TRUE(query->Execute(result.get()));
        return service::TStringDBResultSet::Serialize(*result);
    }
    static void CopyFont(const std::string& aName, const std::string& aTarget) {
        std::filesystem::create_directories(std::filesystem::path(aTarget).parent_path());
        std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/" + aName,
                                   aTarget, std::filesystem::copy_options::overwrite_existing);
    }
    const uint8_t* Bytes(const std::string& aText) { return reinterpret_cast<const uint8_t*>(aText.data()); }

    TAnswers fAnswers;
};

void GroupChanged(void* aSelf, uint32_t aSource, uint32_t aDest) {
    static_cast<TAnswers*>(aSelf)->Notice("group " + std::to_string(aSource) + ">" + std::to_string(aDest));
}
void UserDataChanged(void* aSelf, const uint8_t* aData, uint32_t aSize) {
    service::TChangeNotificationList list;
    list.DeSerialize(aData, aSize);
    static_cast<TAnswers*>(aSelf)->Notice("userdata " + std::to_string(list.Count()));
}
void LibraryManagerChanged(void* aSelf) {
    static_cast<TAnswers*>(aSelf)->Notice("library manager");
}

TEST_F(EndToEnd, EveryFeatureWorksOnAnIndexedLibrary) {
    ConnectClient();
    auto* notifier = Feature<IGlyphraneChangeNotifier>(kChangeNotifierGuid);
    notifier->SetGroupChangedNotifier(&fAnswers, reinterpret_cast<void*>(&GroupChanged));
    notifier->SetUserDataChangedNotifier(&fAnswers, reinterpret_cast<void*>(&UserDataChanged));
    notifier->SetLibraryManagerChangedNotifier(&fAnswers, reinterpret_cast<void*>(&LibraryManagerChanged));
    auto* library = Feature<IGlyphraneLibraryManager>(kLibraryManagerGuid);
    auto* cycle = Feature<IGlyphraneCycleManager>(kCycleManagerGuid);
    auto* summaries = Feature<IGlyphraneSummaryGenerator>(kSummaryGeneratorGuid);
    auto* previews = Feature<IGlyphranePreviewGenerator>(kPreviewGeneratorGuid);
    auto* views = Feature<IGlyphraneViewGenerator>(kViewGeneratorGuid);
    auto* groups = Feature<IGlyphraneGroupManager>(kGroupManagerGuid);
    auto* userData = Feature<IGlyphraneUserDataManager>(kUserDataManagerGuid);
    auto* plugins = Feature<IGlyphranePluginManager>(kPluginManagerGuid);
    auto* fixer = Feature<IGlyphraneRegistryFixer>(kRegistryFixerGuid);
    auto* ignored = Feature<IGlyphraneIgnoredFonts>(kIgnoredFontsGuid);
    auto* settings = Feature<IGlyphraneSettings>(kSettingsGuid);

    // A library folder of real fonts, followed through its indexing cycle.
    const std::string folder = fHost.Root() + "/myfonts";
    CopyFont("dejavu-subset.ttf", folder + "/dejavu.ttf");
    CopyFont("cantarell-subset.otf", folder + "/cantarell.otf");
    const std::string entry = EntryGrid(folder);
    int32_t id = library->AddEntry(TAnswers::Ready, &fAnswers, Bytes(entry), int32_t(entry.size()));
    auto list = fAnswers.Take(id);
    ASSERT_TRUE(list);
    EXPECT_EQ(Rows(*list), 1);
    EXPECT_TRUE(fAnswers.Heard("library manager"));
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            return Int("SELECT COUNT(1) FROM library WHERE forcerefresh = 'N' AND refreshed > 0 AND "
                       "(CAST(flags AS integer) & 6656) = 0") == 1 &&
                   Int("SELECT COUNT(1) FROM fonts WHERE available = 'Y'") == 2;
        },
        std::chrono::milliseconds(60000)));
    // The cycle report, with the statistics of the indexed fonts once they are counted.
    std::string reportText;
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            auto report = fAnswers.Take(cycle->RequestCycleInfo(TAnswers::Ready, &fAnswers));
            reportText = report ? foundation::Utf16LEBytesToUtf8(report->data(), report->size()) : "";
            return reportText.find("[statistics]\r\nfontcount=2\r\n") != std::string::npos;
        },
        std::chrono::milliseconds(20000)))
        << reportText;
    EXPECT_EQ(reportText.rfind("[cycle]\r\n", 0), 0u) << reportText;

    // Summaries and previews of the indexed fonts.
    foundation::TCardinalList fontIds, collectionIds;
    fontIds.push_back(uint32_t(Int("SELECT MIN(id) FROM fonts")));
    fontIds.push_back(uint32_t(Int("SELECT MAX(id) FROM fonts")));
    collectionIds.push_back(uint32_t(Int("SELECT MIN(collection_id) FROM fonts")));
    std::string request = fontIds.Serialize();
    id = summaries->RequestSummaries(TAnswers::Ready, service::BlockBit(service::sbFontInfo), &fAnswers,
                                     Bytes(request), uint32_t(request.size()));
    auto summaryData = fAnswers.Take(id);
    ASSERT_TRUE(summaryData);
    std::vector<std::unique_ptr<service::TFontSummary>> owned;
    service::TFontSummaryList summaryList;
    summaryList.DeSerialize(summaryData->data(), uint32_t(summaryData->size()), owned);
    ASSERT_EQ(owned.size(), 2u);
    std::set<std::string> families;
    for (const auto& summary : owned)
        if (summary->FontInfo()) families.insert(summary->FontInfo()->fFamily);
    EXPECT_EQ(families, (std::set<std::string>{"Cantarell", "DejaVu Sans"}));
    request = collectionIds.Serialize();
    id = previews->RequestPreview(TAnswers::Ready, &fAnswers, Bytes(request), int32_t(request.size()));
    auto previewData = fAnswers.Take(id);
    ASSERT_TRUE(previewData);
    service::TFontPreviewList previewList;
    previewList.DeSerialize(previewData->data(), uint32_t(previewData->size()));
    ASSERT_EQ(previewList.size(), 1u);
    EXPECT_GT(previewList[0]->ResSize() + int(previewList[0]->ResPath.size()), 0);

    // A view compiled and then listed.
    id = views->CompileView(TAnswers::ViewReady, &fAnswers, u"all", u"[ident]\ndispname=All\n[fields]\n");
    auto compiled = fAnswers.Take(id);
    ASSERT_TRUE(compiled);
    EXPECT_EQ(Rows(*compiled), 2);
    {
        // The same view read afresh as a large one is, in a part per row, joins into that answer.
        struct TRestore {
            ~TRestore() {
                service::TViewGeneratorJob::SetPartRows(0);
                service::TViewGeneratorJob::SetStreamFromRows(0);
            }
        } restore;
        service::TViewGeneratorJob::SetPartRows(1);
        service::TViewGeneratorJob::SetStreamFromRows(1);
        fHost.Module<service::TViewGenerator>().Pool().DropRepliesBefore(0);
        id = views->CompileView(TAnswers::ViewReady, &fAnswers, u"all", u"[ident]\ndispname=All\n[fields]\n");
        auto inParts = fAnswers.Take(id);
        ASSERT_TRUE(inParts);
        EXPECT_EQ(*inParts, *compiled);
        // Read by a host's part reader instead: its parts, joined, are that answer's grid, and the
        // answer comes without it.
        struct TReader {
            std::mutex Lock;
            std::string Static;
            uint32_t Rows = 0, Parts = 0;
            bool Whole = false;
            static void Read(void* aSelf, uint32_t, TViewPartEvent aEvent, uint32_t, const uint8_t* aStatic,
                             uint32_t aStaticSize, const uint8_t*, uint32_t, uint32_t aRows) {
                auto& self = *static_cast<TReader*>(aSelf);
                std::lock_guard<std::mutex> guard(self.Lock);
                if (aEvent == vpeDrop) {
                    self.Static.clear();
                    self.Rows = self.Parts = 0;
                }
                if (aEvent == vpeWhole) self.Whole = true;
                if (aEvent != vpeRows) return;
                self.Static.append(reinterpret_cast<const char*>(aStatic), aStaticSize);
                self.Rows += aRows;
                ++self.Parts;
            }
        } reader;
        ASSERT_TRUE(views->SetPartReader(&TReader::Read, &reader));
        fHost.Module<service::TViewGenerator>().Pool().DropRepliesBefore(0);
        id = views->CompileView(TAnswers::ViewReady, &fAnswers, u"all", u"[ident]\ndispname=All\n[fields]\n");
        auto read = fAnswers.Take(id);
        views->SetPartReader(nullptr, nullptr);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, "");
        std::lock_guard<std::mutex> guard(reader.Lock);
        EXPECT_TRUE(reader.Whole);
        EXPECT_EQ(reader.Parts, 2u) << "a part per row";
        ASSERT_TRUE(service::SetGridRowCount(reader.Static.data(), reader.Static.size(), reader.Rows));
        EXPECT_EQ(reader.Static, *compiled);
    }
    id = views->RequestViewList(TAnswers::ViewReady, &fAnswers, 2);
    auto viewList = fAnswers.Take(id);
    ASSERT_TRUE(viewList);
    service::TDBResultSet viewRows;
    ASSERT_TRUE(ReadGrid(*viewList, viewRows));
    service::TDBRow* row;
    ASSERT_TRUE(viewRows.FetchRow(row));
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsWideString(), "All");

    // Groups added and one moved under the other.
    service::TGroupItem item;
    item.Name = "Serif faces";
    std::string itemBytes = item.Serialize();
    id = groups->AddGroup(TAnswers::Ready, &fAnswers, Bytes(itemBytes), int32_t(itemBytes.size()));
    ASSERT_TRUE(fAnswers.Take(id));
    item.Name = "Body text";
    itemBytes = item.Serialize();
    id = groups->AddGroup(TAnswers::Ready, &fAnswers, Bytes(itemBytes), int32_t(itemBytes.size()));
    ASSERT_TRUE(fAnswers.Take(id));
    const uint32_t serif = uint32_t(Int("SELECT id FROM groups WHERE name = 'Serif faces'"));
    const uint32_t body = uint32_t(Int("SELECT id FROM groups WHERE name = 'Body text'"));
    id = groups->MoveGroup(TAnswers::Ready, &fAnswers, body, serif, service::gmoChild);
    auto moved = fAnswers.Take(id);
    ASSERT_TRUE(moved);
    EXPECT_GE(Rows(*moved), 3);
    EXPECT_EQ(Int("SELECT parent_id FROM groups WHERE id = " + std::to_string(body)), int(serif));
    EXPECT_TRUE(fAnswers.Heard("group " + std::to_string(body) + ">" + std::to_string(serif)));

    // Tags, a note and a rating; the tag change is announced with its list of changes.
    service::TFontTagData tags;
    tags.FontIds = fontIds;
    tags.Tags = "Serif, Display";
    const std::string tagBytes = tags.Serialize();
    userData->TagFontsSetByName(Bytes(tagBytes), int32_t(tagBytes.size()));
    EXPECT_TRUE(fAnswers.Heard("userdata 2"));
    id = userData->RequestTagList(TAnswers::Ready, &fAnswers);
    auto tagList = fAnswers.Take(id);
    ASSERT_TRUE(tagList);
    EXPECT_EQ(Rows(*tagList), 2);
    service::TFontNoteData note;
    note.FontIds = fontIds;
    note.Note = "for headings";
    const std::string noteBytes = note.Serialize();
    userData->NoteFonts(Bytes(noteBytes), int32_t(noteBytes.size()));
    userData->RateFont(fontIds[0], 4);
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            return Int("SELECT COUNT(1) FROM fonts_userdata WHERE comment = 'for headings'") == 2 &&
                   Int("SELECT rating FROM fonts_userdata WHERE font_id = " + std::to_string(fontIds[0])) ==
                       4;
        },
        std::chrono::milliseconds(20000)));

    // The lists of the other areas.
    id = plugins->RequestList(TAnswers::Ready, &fAnswers);
    ASSERT_TRUE(fAnswers.Take(id)) << "the plug-in list (empty on this platform)";
    id = fixer->RequestList(TAnswers::Ready, &fAnswers);
    ASSERT_TRUE(fAnswers.Take(id));
    id = ignored->RequestList(TAnswers::Ready, &fAnswers);
    auto ignoredList = fAnswers.Take(id);
    ASSERT_TRUE(ignoredList);
    EXPECT_EQ(Rows(*ignoredList), 0);

    // Settings read and written.
    settings->LoadSettings();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return settings->SettingsLoaded(); },
                                               std::chrono::milliseconds(20000)));
    settings->WriteInteger(u"fontlist", u"zoom", 125);
    settings->SaveChanges();
    EXPECT_EQ(settings->ReadInteger(u"fontlist", u"zoom", 0), 125);
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            return fHost.Module<service::TServiceSettings>().Settings().ReadInteger("fontlist", "zoom", 0) ==
                   125;
        },
        std::chrono::milliseconds(20000)));
}

} // namespace
