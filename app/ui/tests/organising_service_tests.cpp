// The organising panels against the real corvane in a process of its own, with a library folder
// of real fonts: a group made in the groups panel and filled by a drop, tags typed into the
// selection panel, a note written in the note panel and a rating all reach the catalogue and are
// still there after the service and the client objects have been restarted.
#include "app/client/client.h"
#include "app/client/groupmanager.h"
#include "app/client/log.h"
#include "app/client/selectedfont.h"
#include "app/client/tagmanager.h"
#include "app/client/testing/realservice.h"
#include "app/client/viewgenerator.h"
#include "app/ui/categorizationframe.h"
#include "app/ui/dialoghooks.h"
#include "app/ui/groupsframe.h"
#include "app/ui/main.h"
#include "app/ui/noteframe.h"
#include "app/ui/organisinghost.h"
#include "app/ui/resources.h"
#include "app/ui/shared.h"
#include "app/ui/tagframe.h"
#include "app/ui/tagviews.h"
#include "service/nodes/testing/serviceprocess.h"
#include "support.h"

#include <QMimeData>
#include <QPlainTextEdit>

#include <gtest/gtest.h>


using namespace app;
using namespace app::testing;
using namespace std::chrono_literals;

namespace {

// Serves the service's replies and the panels' queued work until aDone holds.
bool Serve(const std::function<bool()>& aDone, int aTimeoutMs = 30000) {
    return ServeUntil(
        [&] {
            QApplication::processEvents();
            return aDone();
        },
        aTimeoutMs);
}

// The font list the panels talk to: its selection is the test's.
class TCatalogueHost : public TQuietOrganisingHost {
public:
    foundation::TCardinalList Selected;
    foundation::TCardinalList GetSelectedFontIds() override { return Selected; }
    // The group the font list shows, by id and name.
    uint32_t ShownGroup = 0;
    std::string ShownName;
    void SetGroupView(const std::string& aName, const TGroupViewData& aData) override {
        ShownName = aName;
        ShownGroup = aData.GroupId;
    }
    bool CurrentGroupView(TGroupViewData& aData) override {
        aData.GroupId = ShownGroup;
        return ShownGroup != 0;
    }
    int GetSelectedFontCount() override { return int(Selected.size()); }
    bool ConfirmAction(const std::string&, const std::string&, const std::string&) override { return true; }
    bool Ask(const std::string&) override { return true; }
    void ShowError(const std::string& aText) override { ADD_FAILURE() << aText; }
};

class TViewReader {
public:
    std::unique_ptr<service::TVirtualResultSet> Set;
    std::unique_ptr<TFontInfoSet> Info;
    int Answers = 0;
    void Ready(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
        aAccepted = true;
        Set = aParms.TakeStaticSet();
        Info = aParms.TakeDynamicSet();
        ++Answers;
    }
    // The catalogue's fonts as a view shows them.
    TFontInfoSet& All(TLettrixClient& aClient) {
        const int before = Answers;
        aClient.ViewGenerator().CompileView("all", "[ident]\ndispname=All\n[fields]\n",
                                            TViewGeneratorReadyCallBack::Of<&TViewReader::Ready>(this));
        EXPECT_TRUE(Serve([&] { return Answers > before; }));
        return *Info;
    }
};

class OrganisingPanelsOnTheRealService : public TWidgetTestAppFirst, public app::testing::TServiceProcessTest {
protected:

    TResourceModule fResources;
};

TGroupNode* FindByName(TGroupNode& aParent, const std::string& aName) {
    for (auto& child : aParent.Children)
        if (child->Item.Name == aName) return child.get();
    return nullptr;
}

TEST_F(OrganisingPanelsOnTheRealService, GroupsTagsNotesAndRatingsReachTheCatalogueAndStay) {
    const std::string data = std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/";
    TCatalogueHost host;
    {
        TLettrixClient client;
        ASSERT_TRUE(StartUp(client));
        const TBasicFontList fonts = CatalogueFonts(
            client, fService.Root() + "/myfonts", {data + "dejavu-subset.ttf", data + "cantarell-subset.otf"}, 90000);
        ASSERT_EQ(fonts.size(), 2u);
        for (const auto& font : fonts)
            host.Selected.push_back(uint32_t(font->FontId()));
        TViewReader view;

        // A group made through the panel's new-group dialog shows up in its rebuilt tree.
        TGroupsFrame groups(client.GroupManager(), host);
        groups.SetChangeNotifier(&client.ChangeNotifier());
        groups.RunGroupDialog = [](bool aEdit, service::TGroupItem& aItem) {
            EXPECT_FALSE(aEdit);
            aItem.Name = "Headings";
            aItem.Comment = "For titles";
            aItem.IconIndex = 3;
            return true;
        };
        groups.Loaded();
        groups.AddGroup(0);
        ASSERT_TRUE(Serve([&] { return FindByName(groups.Groups().Root(), "Headings") != nullptr; }));
        TGroupNode* headings = FindByName(groups.Groups().Root(), "Headings");
        EXPECT_EQ(headings->Item.IconIndex, 127);
        ASSERT_NE(FindByName(groups.Groups().Root(), "myfonts"), nullptr) << "the library folder sits in the tree";
        EXPECT_EQ(FindByName(groups.Groups().Root(), "myfonts")->Item.ItemType, service::itLibPath);

        // The selected fonts dropped onto it.
        QMimeData dragged;
        dragged.setData(kFontIdsMimeType, EncodeIds(host.Selected));
        ASSERT_TRUE(groups.Drop(&dragged, headings, gdpOn, false));
        ASSERT_TRUE(Serve([&] {
            TGroupNode* node = FindByName(groups.Groups().Root(), "Headings");
            return node && node->Item.Count == 2;
        }));

        // Renamed while the font list shows it: the list is told the new name.
        const uint32_t headingsId = FindByName(groups.Groups().Root(), "Headings")->Item.GroupID;
        host.ShownGroup = headingsId;
        host.ShownName = "Headings";
        groups.SelectGroup(headingsId);
        groups.RunGroupDialog = [](bool aEdit, service::TGroupItem& aItem) {
            EXPECT_TRUE(aEdit);
            aItem.Name = "Titles";
            return true;
        };
        groups.EditGroup();
        EXPECT_EQ(host.ShownName, "Titles");
        EXPECT_EQ(host.ShownGroup, headingsId);
        ASSERT_TRUE(Serve([&] { return FindByName(groups.Groups().Root(), "Titles") != nullptr; }));

        // A group deleted while the font list shows it: the list shows the group focused in its
        // place, not the deleted one.
        groups.RunGroupDialog = [](bool, service::TGroupItem& aItem) {
            aItem.Name = "Scratch";
            return true;
        };
        groups.AddGroup(0);
        ASSERT_TRUE(Serve([&] { return FindByName(groups.Groups().Root(), "Scratch") != nullptr; }));
        const uint32_t scratchId = FindByName(groups.Groups().Root(), "Scratch")->Item.GroupID;
        groups.SelectGroup(scratchId);
        host.ShownGroup = scratchId;
        groups.DeleteFlow();
        ASSERT_NE(groups.GetCurrentGroup(), nullptr);
        EXPECT_NE(host.ShownGroup, scratchId);
        EXPECT_EQ(host.ShownGroup, groups.GetCurrentGroup()->GroupID);
        ASSERT_TRUE(Serve([&] { return FindByName(groups.Groups().Root(), "Scratch") == nullptr; }));
        host.ShownGroup = 0;

        // Tags typed into the selection panel's editor: new names are created and applied.
        TCategorizationFrame tags(client.TagManager(), host, nullptr);
        tags.Loaded();
        service::TFontSummary summary;
        tags.SelectedFontReady(&summary, 1, fsAvailable, "DejaVu Sans");
        tags.Editor()->setPlainText("Serif, Display");
        tags.ApplyText();
        ASSERT_TRUE(Serve([&] {
            TTagListEntry *serif = nullptr, *display = nullptr;
            return tags.Tags().FindByName("Serif", serif) && tags.Tags().FindByName("Display", display) &&
                   serif->Count == 2 && display->Count == 2;
        })) << "the panel follows the tag manager's change";
        // The tags the selected fonts carry (as the font list reports them) show their catalogue
        // count too.
        TTagListEntry* carried = nullptr;
        ASSERT_TRUE(tags.Tags().FindByName("Serif", carried));
        carried->State = tsIncluded;
        QString serifCount = "(no row)";
        const QAbstractItemModel& rows = *tags.List()->model();
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.index(row, 0).data().toString() == "Serif")
                serifCount = rows.index(row, 0).data(TCaptionWithCountDelegate::kCountRole).toString();
        EXPECT_EQ(serifCount, "2");

        // A note typed into the note panel, and a rating.
        TNoteFrame note(client.TagManager(), host);
        note.Loaded();
        note.SelectedFontReady(&summary, 1, fsAvailable, "DejaVu Sans");
        EXPECT_TRUE(note.Memo()->isEnabled());
        note.Memo()->setPlainText("Good for headlines");
        client.TagManager().RateFonts(host.Selected, 4);

        ASSERT_TRUE(Serve(
            [&] {
                for (const auto& row : view.All(client))
                    if (row->Comment != "Good for headlines" || row->Rating != 4 || !row->Grouped) return false;
                return true;
            },
            60000));
        client.Disconnect();
    }

    // The service restarts on the same machine root, the client and its panels come up afresh.
    std::string error;
    ASSERT_TRUE(fService.Restart(error)) << error;
    TLettrixClient client;
    ASSERT_TRUE(StartUp(client));
    TGroupsFrame groups(client.GroupManager(), host);
    groups.Loaded();
    ASSERT_TRUE(Serve([&] {
        TGroupNode* node = FindByName(groups.Groups().Root(), "Titles");
        return node && node->Item.Count == 2 && node->Item.Comment == "For titles";
    }));
    TTagFrame search(client.TagManager(), host, nullptr);
    ASSERT_TRUE(Serve([&] { return client.TagManager().TagsReady(); }));
    search.Loaded();
    EXPECT_EQ(search.View().Count(), 2) << "both tags are in use";
    TViewReader view;
    TFontInfoSet& rows = view.All(client);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        std::string names = row->TagString;
        foundation::TCardinalList ids;
        EXPECT_FALSE(client.TagManager().IdsToStrings(names, ids));
        EXPECT_EQ(names, "Display, Serif");
        EXPECT_EQ(row->Comment, "Good for headlines");
        EXPECT_EQ(row->Rating, 4);
        EXPECT_TRUE(row->Grouped);
    }
    client.Disconnect();
}

// The Library menu's Refresh Font Folders and the Tools menu's user data export, as the program
// binds them.
TEST_F(OrganisingPanelsOnTheRealService, RefreshFontFoldersCataloguesNewFilesAndTheUserDataIsExported) {
    namespace fs = std::filesystem;
    const std::string data = std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/";
    TLettrixClient client;
    ASSERT_TRUE(StartUp(client));
    const std::string folder = fService.Root() + "/refreshed";
    ASSERT_EQ(CatalogueFonts(client, folder, {data + "dejavu-subset.ttf"}, 90000).size(), 1u);
    TLettrixSharedSettings settings(client.Settings());
    TSharedModule shared(settings);
    TMainFormLettrix window(shared, {});
    {
        TDialogHooks hooks(shared, client, window);
        // A font put into the folder behind the program's back is catalogued once asked for.
        fs::copy_file(data + "cantarell-subset.otf", folder + "/cantarell-subset.otf");
        shared.Action("acRefreshFolders")->trigger();
        TViewReader view;
        EXPECT_TRUE(Serve([&] { return view.All(client).size() == 2; }, 60000));

        // The export writes the file the user names; a cancelled choice writes nothing.
        const std::string file = fService.Root() + "/userdata.xml";
        hooks.ChooseDataFile = [](bool) { return std::string(); };
        shared.Action("acDataExport")->trigger();
        hooks.ChooseDataFile = [&file](bool aSave) {
            EXPECT_TRUE(aSave);
            return file;
        };
        shared.Action("acDataExport")->trigger();
        EXPECT_TRUE(Serve([&] { return fs::exists(file) && fs::file_size(file) > 0; }, 30000));
    }
    client.Disconnect();
}

} // namespace
