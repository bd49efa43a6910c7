// The desktop program's data modules against the real corvane in a process of its own: a library
// folder indexed through the library manager module, its fonts seen in a view, a group and tags
// made through the modules and seen again in a re-read, and a summary of a real font.
#include "app/client/client.h"
#include "app/client/groupmanager.h"
#include "app/client/librarymanager.h"
#include "app/client/log.h"
#include "app/client/starter.h"
#include "app/client/summarygenerator.h"
#include "app/client/tagmanager.h"
#include "app/client/testing/realservice.h"
#include "app/client/tests/fakelibrary.h"
#include "app/client/tests/startup.h"
#include "app/client/viewgenerator.h"
#include "service/nodes/testing/serviceprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

using namespace app;
using namespace app::testing;
using namespace std::chrono_literals;

namespace {

// Collects the replies of every module kind; the modules call it on the main thread.
class TReplies {
public:
    std::unique_ptr<service::TVirtualResultSet> ViewSet;
    std::unique_ptr<TFontInfoSet> ViewInfo;
    std::unique_ptr<TFontLibraryItemList> Library;
    std::unique_ptr<service::TVirtualResultSet> Groups;
    std::vector<std::unique_ptr<service::TFontSummary>> Summaries;
    int Answers = 0;

    void ViewReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
        aAccepted = true;
        ViewSet = aParms.TakeStaticSet();
        ViewInfo = aParms.TakeDynamicSet();
        ++Answers;
    }
    void LibraryReady(TLibraryManagerReadyParams& aParms, bool& aAccepted) {
        aAccepted = true;
        Library = aParms.TakeItemList();
        ++Answers;
    }
    void GroupsReady(TLettrixGroupManagerReadyParms& aParms, bool& aAccepted) {
        aAccepted = true;
        Groups = aParms.TakeDataSet();
        ++Answers;
    }
    void SummaryReady(TSummaryGeneratorReadyParams& aParms, bool& aAccepted) {
        aAccepted = true;
        for (service::TFontSummary* summary : aParms.Summaries())
            Summaries.emplace_back(summary);
        ++Answers;
    }

    // Serves the main thread until the next answer has arrived.
    bool Await(int aTimeoutMs = 20000) {
        const int before = Answers;
        return ServeUntil([&] { return Answers > before; }, aTimeoutMs);
    }
};

std::set<std::string> GroupNames(service::TVirtualResultSet& aSet) {
    std::set<std::string> names;
    const int nameColumn = aSet.GetColumnIndex("name");
    aSet.Rewind();
    service::TDBRow* row = nullptr;
    while (aSet.FetchRow(row))
        names.insert(row->GetFieldByIndex(nameColumn)->GetAsWideString());
    return names;
}

uint32_t GroupId(service::TVirtualResultSet& aSet, const std::string& aName) {
    const int nameColumn = aSet.GetColumnIndex("name"), idColumn = aSet.GetColumnIndex("id");
    aSet.Rewind();
    service::TDBRow* row = nullptr;
    while (aSet.FetchRow(row))
        if (row->GetFieldByIndex(nameColumn)->GetAsWideString() == aName)
            return row->GetFieldByIndex(idColumn)->GetAsCardinal();
    return 0;
}

class DataModulesOnTheRealService : public app::testing::TServiceProcessTest {
protected:

    // Runs the start-up machine as the program's event loop would, until the main window would open.
    bool StartUp(TLettrixClient& aClient) { return StartUpAgainstTheService(aClient); }

    static void CopyFont(const std::string& aName, const std::string& aTarget) {
        std::filesystem::create_directories(std::filesystem::path(aTarget).parent_path());
        std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/" + aName,
                                   aTarget, std::filesystem::copy_options::overwrite_existing);
    }

};

TEST_F(DataModulesOnTheRealService, ViewsGroupsTagsAndSummariesGoThroughTheModules) {
    TLettrixClient client;
    ASSERT_TRUE(StartUp(client));
    TReplies replies;
    auto viewReady = TViewGeneratorReadyCallBack::Of<&TReplies::ViewReady>(&replies);
    auto libraryReady = TLibraryManagerReadyCallBack::Of<&TReplies::LibraryReady>(&replies);
    auto groupsReady = TGroupManagerReadyCallBack::Of<&TReplies::GroupsReady>(&replies);

    // A library folder of two real fonts, added through the module.
    const std::string folder = fService.Root() + "/myfonts";
    CopyFont("dejavu-subset.ttf", folder + "/dejavu.ttf");
    CopyFont("cantarell-subset.otf", folder + "/cantarell.otf");
    TFontLibraryEntry entry;
    entry.Path = folder;
    entry.Flags = lfKeepInSync | lfRecursive;
    client.LibraryManager().AddEntry(libraryReady, entry);
    ASSERT_TRUE(replies.Await());
    ASSERT_EQ(replies.Library->size(), 1u);
    EXPECT_EQ(replies.Library->at(0)->Path, folder + "/") << "the service keeps folders with their separator";
    EXPECT_NE(replies.Library->at(0)->ID, 0u);

    // The catalogue's fonts in a compiled view, once the folder is indexed.
    const std::string allFonts = "[ident]\ndispname=All\n[fields]\n";
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    do {
        client.ViewGenerator().CompileView("all", allFonts, viewReady);
        ASSERT_TRUE(replies.Await());
        if (replies.ViewSet->RowCount() == 2) break;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(replies.ViewSet->RowCount(), 2);
    ASSERT_EQ(replies.ViewInfo->Count(), 2) << "the per-font data goes with the grid";
    foundation::TCardinalList fontIds;
    for (const auto& row : *replies.ViewInfo) {
        EXPECT_TRUE(row->Available);
        EXPECT_GT(row->CollectionId, 0);
        fontIds.push_back(uint32_t(row->FontId));
    }

    // A group made through the module, filled, and seen again in a re-read.
    service::TGroupItem group;
    group.Name = "Headings";
    client.GroupManager().AddGroup(0, group, groupsReady);
    ASSERT_TRUE(replies.Await());
    EXPECT_EQ(GroupNames(*replies.Groups).count("Headings"), 1u);
    client.GroupManager().RequestGroupList(groupsReady);
    ASSERT_TRUE(replies.Await());
    const uint32_t headings = GroupId(*replies.Groups, "Headings");
    ASSERT_NE(headings, 0u);
    client.GroupManager().AddToGroup(headings, fontIds, groupsReady);
    ASSERT_TRUE(replies.Await());
    EXPECT_EQ(fontIds.size(), 2u);
    client.ViewGenerator().RequestGroupView(viewReady, int32_t(headings), false);
    ASSERT_TRUE(replies.Await());
    EXPECT_EQ(replies.ViewSet->RowCount(), 2);
    for (const auto& row : *replies.ViewInfo)
        EXPECT_TRUE(row->Grouped);

    // Tags set through the tag manager: its cache follows the change notice, and a re-read of
    // the view carries them.
    TLettrixTagManager& tags = client.TagManager();
    EXPECT_TRUE(ServeUntil([&] { return tags.TagsReady(); }));
    tags.TagFontsSet(fontIds, "Serif, Display");
    ASSERT_TRUE(ServeUntil([&] {
        TTagListEntry *serif = nullptr, *display = nullptr;
        return tags.TagList().FindByName("Serif", serif) && tags.TagList().FindByName("Display", display) &&
               serif->Count == 2 && display->Count == 2;
    }));
    client.ViewGenerator().CompileView("all", allFonts, viewReady);
    ASSERT_TRUE(replies.Await());
    ASSERT_EQ(replies.ViewInfo->Count(), 2);
    std::string names = replies.ViewInfo->at(0)->TagString;
    foundation::TCardinalList tagIds;
    EXPECT_FALSE(tags.IdsToStrings(names, tagIds)) << "every tag id is cached";
    EXPECT_EQ(names, "Display, Serif");

    // The tag list's own changes come back as the list, which refreshes the cache.
    tags.TagAddNew("Headline");
    ASSERT_TRUE(ServeUntil([&] {
        TTagListEntry* entry = nullptr;
        return tags.TagList().FindByName("Headline", entry);
    }));
    TTagListEntry* headline = nullptr;
    tags.TagList().FindByName("Headline", headline);
    const int32_t headlineId = headline->TagId;
    tags.TagRename(uint32_t(headlineId), "Headlines");
    ASSERT_TRUE(ServeUntil([&] {
        TTagListEntry* entry = tags.TagList().GetItemByTagId(headlineId);
        return entry && entry->Name == "Headlines";
    }));
    tags.TagDelete({uint32_t(headlineId)});
    ASSERT_TRUE(ServeUntil([&] { return !tags.TagList().GetItemByTagId(headlineId); }));

    // Fonts taken out of the group again: its view is empty in a re-read.
    client.GroupManager().DelFromGroup(headings, false, fontIds, groupsReady);
    ASSERT_TRUE(replies.Await());
    client.ViewGenerator().RequestGroupView(viewReady, int32_t(headings), false);
    ASSERT_TRUE(replies.Await());
    EXPECT_EQ(replies.ViewSet->RowCount(), 0);

    // A summary of a real font.
    TLettrixSummaryGenerator& summaries = client.SummaryGenerator();
    summaries.RequestSummary(fontIds[0], 511,
                             TSummaryGeneratorReadyCallback::Of<&TReplies::SummaryReady>(&replies));
    ASSERT_TRUE(replies.Await());
    ASSERT_EQ(replies.Summaries.size(), 1u);
    const service::TFontSummary& summary = *replies.Summaries[0];
    EXPECT_EQ(summary.FontId, int32_t(fontIds[0]));
    ASSERT_TRUE(summary.FontInfo());
    EXPECT_TRUE(summary.FontInfo()->fFamily == "DejaVu Sans" || summary.FontInfo()->fFamily == "Cantarell")
        << summary.FontInfo()->fFamily;
    EXPECT_TRUE(summary.FontStatus.Available);

    client.Disconnect();
    EXPECT_EQ(client.Status(), csDisconnected);
}

} // namespace
