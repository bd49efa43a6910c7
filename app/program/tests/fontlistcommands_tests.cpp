// The font list's commands as the program connects them: the File menu's export, "Open Containing
// Folder", the tree as a drag source, "Edit Preview Text".
#include "programfixture.h"

#include "app/client/selectedfont.h"

#include "app/client/settings.h"
#include "app/fontlist/fontdrag.h"
#include "app/fontlist/fonttreeview.h"
#include "app/ui/groupsframe.h"
#include "app/ui/optionsdialog.h"
#include "app/ui/organisingpanels.h"

#include <QFileDialog>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace app::testing {
namespace {

class FontListCommands : public TProgramTest {};

// Searches depth first: a child is compared before its own subtree, and the first match wins when
// names repeat. aParent itself is not compared. The node returned still belongs to its parent's
// Children, so it must not be deleted or kept past a change of the tree; nullptr means no such
// group.
TGroupNode* FindGroup(TGroupNode& aParent, const std::string& aName) {
    for (auto& child : aParent.Children) {
        if (child->Item.Name == aName) return child.get();
        if (TGroupNode* found = FindGroup(*child, aName)) return found;
    }
    return nullptr;
}

TEST_F(FontListCommands, ExportFontsToFolderFromTheFileMenuCopiesTheSelectedFontsFiles) {
    ASSERT_NE(MenuAction("acExportToFileSystem"), nullptr);
    EXPECT_FALSE(MenuAction("acExportToFileSystem")->isEnabled()) << "nothing is listed";
    CatalogueAndShow({Data("dejavu-subset.ttf")});
    QAction* exportAction = MenuAction("acExportToFileSystem");
    ASSERT_NE(exportAction, nullptr);
    EXPECT_EQ(exportAction->text().toStdString(), "E&xport Fonts to Folder...");
    SelectFirstFont();
    EXPECT_TRUE(exportAction->isEnabled());
    // The toolbar's first item is the same command.
    EXPECT_EQ(Window().MainToolbar()->actions().value(0), exportAction);

    const std::string target = fService.Root() + "/exported";
    std::filesystem::create_directories(target);
    TModalWatcher watcher;
    watcher.Answer = [&](QWidget* aWindow) {
        auto* picker = qobject_cast<QFileDialog*>(aWindow);
        // A false answer leaves the window to the watcher, so a message box that turns up here is
        // not mistaken for the picker.
        if (!picker) return false;
        picker->setDirectory(QString::fromStdString(target));
        // QFileDialog makes done() protected, while QDialog has it public; the call through the
        // base is virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(picker)->done(QDialog::Accepted);
        return true;
    };
    exportAction->trigger();
    EXPECT_TRUE(watcher.SawObject("SelectFolderDialog")) << "the program's folder picker asks";
    // The copy may go on after the trigger returns, so the test pumps events until something lies
    // in the folder. That says nothing yet about what it is, hence the look at the extensions
    // below.
    ASSERT_TRUE(Pump([&] { return !std::filesystem::is_empty(target); }, 20000));
    bool copied = false;
    for (const auto& entry : std::filesystem::directory_iterator(target))
        copied = copied || entry.path().extension() == ".ttf";
    EXPECT_TRUE(copied);
}

TEST_F(FontListCommands, OpenContainingFolderOpensTheSelectedFontsFolder) {
    CatalogueAndShow({Data("dejavu-subset.ttf")});
    SelectFirstFont();
    // The selection's summary arrives later than the selection itself; the command is looked at
    // once the summary is there.
    ASSERT_TRUE(Pump([&] { return fClient->SelectedFontHandler().SelectedSummary() != nullptr; }, 20000));
    QAction* open = FontList().ListAction("acOpenInExplorer");
    ASSERT_TRUE(open->isEnabled());
    TModalWatcher watcher;
    open->trigger();
    PumpFor(100);
    EXPECT_FALSE(watcher.SawText("Cannot locate folder information")) << watcher.Seen.size();
    // The count is asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], fService.Root() + "/myfonts");
}

// The same font in two folders is one font of two files: the program asks which file's folder to
// show, shows the one chosen, and Cancel shows none.
TEST_F(FontListCommands, OpenContainingFolderOfAFontOfSeveralFilesAsksWhichFile) {
    const std::string first = fService.Root() + "/first", second = fService.Root() + "/second";
    ASSERT_EQ(CatalogueFonts(*fClient, first, {Data("dejavu-subset.ttf")}, 90000).size(), 1u);
    CatalogueFonts(*fClient, second, {Data("dejavu-subset.ttf")}, 90000);
    FontList().Controller().SetCompileView("All Fonts", "[fields]\r\n", "", false);
    ASSERT_TRUE(Pump([this] { return FontList().FontCount() >= 1; }, 30000));
    SelectFirstFont();
    ASSERT_TRUE(Pump(
        [&] {
            // The summary is fetched anew in each round and may be null at first. One file is not
            // enough to go on: the second folder's file has to have joined the same font before
            // the command has a choice to offer.
            const service::TFontSummary* summary = fClient->SelectedFontHandler().SelectedSummary();
            return summary && summary->Resources.size() >= 2;
        },
        30000))
        << "one font with a file in each folder";
    QAction* open = FontList().ListAction("acOpenInExplorer");
    ASSERT_TRUE(open->isEnabled());

    // Cancel runs first, on the same selection, and Opened is emptied in each round, so the one
    // folder counted in the second round comes from that round's choice.
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "Open" : "Cancel");
        Opened.clear();
        std::vector<std::string> listed;
        TModalWatcher watcher;
        watcher.Answer = [&](QWidget* aWindow) {
            if (aWindow->objectName() != "FontFileLocationForm") return false;
            auto* files = aWindow->findChild<QListWidget*>("lbFiles");
            if (!files) return false;
            // The entries are noted before the answer is chosen, so that both rounds can check the
            // list.
            for (int i = 0; i < files->count(); ++i)
                listed.push_back(files->item(i)->text().toStdString());
            if (!choose) return false; // rejected by the watcher, as Cancel does
            // The slash after the folder makes the prefix match a whole folder name: with a root
            // of /r, "/r/second/x.ttf" matches and "/r/second2/x.ttf" does not.
            for (int i = 0; i < files->count(); ++i)
                if (files->item(i)->text().startsWith(QString::fromStdString(second + "/")))
                    files->setCurrentRow(i);
            for (QPushButton* button : aWindow->findChildren<QPushButton*>())
                if (button->text() == "Open") button->click();
            return true;
        };
        open->trigger();
        PumpFor(100);
        EXPECT_TRUE(watcher.SawObject("FontFileLocationForm"));
        ASSERT_EQ(listed.size(), 2u) << "each file of the font is listed";
        if (choose) {
            ASSERT_EQ(Opened.size(), 1u);
            EXPECT_EQ(Opened[0], second) << "the chosen file's folder";
        } else {
            EXPECT_TRUE(Opened.empty()) << "Cancel opens nothing";
        }
    }
}

TEST_F(FontListCommands, FontsDraggedFromTheTreeJoinTheGroupTheyAreDroppedOn) {
    CatalogueAndShow({Data("dejavu-subset.ttf")});
    SelectFirstFont();
    TGroupsFrame& groups = *fProgram->Organising().Groups;
    // Stands in for the modal group dialog: it fills in the name and returns true, as if the user
    // had accepted it.
    groups.RunGroupDialog = [](bool, service::TGroupItem& aItem) {
        aItem.Name = "Headings";
        return true;
    };
    groups.AddGroup(0);
    TGroupNode* headings = nullptr;
    // The group shows up in the tree some time after AddGroup, so the poll stores the node as soon
    // as it is found; the drop below needs it as its target.
    ASSERT_TRUE(Pump([&] { return (headings = FindGroup(groups.Groups().Root(), "Headings")) != nullptr; }));

    // What the tree hands a drag: the tree view asks its model.
    auto* tree = dynamic_cast<QTreeView*>(FontList().TreeWidgetControl());
    // The selection lists cells, not rows, so one selected font may give several indexes. The
    // dragged data must still decode to a single id, or the font would be counted more than once.
    const QModelIndexList rows = tree->selectionModel()->selectedIndexes();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(tree->model()->mimeTypes().contains(kFontIdsMimeType));
    // QAbstractItemModel::mimeData hands a new object to its caller. A drag would take it over;
    // here the unique_ptr frees it, and Drop gets just a borrowed pointer.
    std::unique_ptr<QMimeData> dragged(tree->model()->mimeData(rows));
    ASSERT_NE(dragged, nullptr);
    ASSERT_TRUE(dragged->hasFormat(kFontIdsMimeType));
    ASSERT_EQ(DecodeIds(dragged->data(kFontIdsMimeType)).size(), 1u);
    ASSERT_TRUE(groups.Drop(dragged.get(), headings, gdpOn, false));
    // The node is looked up by name in every round and not through the earlier pointer, so the
    // check holds even if the tree is rebuilt when the count changes from 0 to 1.
    ASSERT_TRUE(Pump([&] {
        TGroupNode* node = FindGroup(groups.Groups().Root(), "Headings");
        return node && node->Item.Count == 1;
    }));
}

TEST_F(FontListCommands, FilesDroppedIntoAFolderGroupAreCopiedThereAndTheFolderIsRefreshed) {
    CatalogueAndShow({Data("dejavu-subset.ttf")});
    TGroupsFrame& groups = *fProgram->Organising().Groups;
    TGroupNode* folder = nullptr;
    ASSERT_TRUE(Pump([&] { return (folder = FindGroup(groups.Groups().Root(), "myfonts")) != nullptr; }));
    // The folder's group is made the current one before the files are dropped, as it would be when
    // a user drops them while viewing it.
    groups.SelectGroup(folder->Item.GroupID);
    ASSERT_NE(groups.GetCurrentGroup(), nullptr);
    const std::string target = fService.Root() + "/myfonts";
    Shared().ProcessDroppedFiles({Data("cantarell-subset.otf")}, target);
    // Checked without pumping events first: the copy has to be finished when ProcessDroppedFiles
    // returns. Cataloguing the copy may take longer and is waited for separately.
    EXPECT_TRUE(std::filesystem::exists(target + "/cantarell-subset.otf"));
    // The folder's refresh catalogues the new file: the list shows both fonts.
    ASSERT_TRUE(Pump(
        [&] {
            // Each round that still finds fewer than two fonts asks the list to compile again and
            // then gives the service 200 ms, because a list compiled before the new file was
            // catalogued would show one font.
            if (FontList().FontCount() >= 2) return true;
            FontList().Controller().Refresh();
            PumpFor(200);
            return false;
        },
        60000));
}

TEST_F(FontListCommands, HideFontPreviewsCheckMarkFollowsTheList) {
    QAction* hide = MenuAction("acHideFontPreview");
    ASSERT_NE(hide, nullptr);
    // The check mark is the inverse of PreviewVisible: previews shown means unchecked, previews
    // hidden means checked.
    EXPECT_FALSE(hide->isChecked());
    hide->trigger();
    EXPECT_FALSE(FontList().Treeview().PreviewVisible);
    EXPECT_TRUE(hide->isChecked());
    // The list's own toggle shows them again; the menu follows.
    FontList().ListAction("acPreviewToggle")->trigger();
    EXPECT_TRUE(FontList().Treeview().PreviewVisible);
    EXPECT_FALSE(hide->isChecked());
}

TEST_F(FontListCommands, EditPreviewTextOpensTheOptionsOnThePreviewTextsPage) {
    TModalWatcher watcher;
    // Stays -1 if the options dialog does not open or has no tab widget, which fails the
    // comparison at the end.
    int page = -1;
    watcher.Answer = [&](QWidget* aWindow) {
        if (!aWindow->inherits("app::TOptionsForm")) return false;
        if (auto* pages = aWindow->findChild<QTabWidget*>()) page = pages->currentIndex();
        static_cast<QDialog*>(aWindow)->reject();
        return true;
    };
    // The dialog is modal and the watcher rejects it, so the page is known by the time the trigger
    // returns and no pumping is needed.
    FontList().ListAction("acEditPreviewText")->trigger();
    EXPECT_EQ(page, int(ofPreviewTexts));
}

TEST_F(FontListCommands, CtrlWheelZoomsThePreviewsWithTheirRowsAndTheGridLineOptionsAreRead) {
    CatalogueAndShow({Data("dejavu-subset.ttf")});
    TVirtualFontTreeView& tree = FontList().Treeview();
    auto* view = dynamic_cast<QTreeView*>(FontList().TreeWidgetControl());
    // Measures the first row afresh at each call, so the same lambda serves before and after the
    // zoom.
    const auto rowHeight = [view] { return view->visualRect(view->model()->index(0, 0)).height(); };
    const int size = tree.PreviewSize(), height = rowHeight();
    ASSERT_TRUE(tree.MouseWheel(120, true, false));
    PumpFor(50);
    EXPECT_GT(tree.PreviewSize(), size);
    EXPECT_GT(rowHeight(), height) << "the rows grow with the previews";
    // The new size must also be stored. The fallback of 0 makes a missing setting fail, since it
    // cannot equal a size that has just grown.
    EXPECT_EQ(fClient->Settings().ReadInteger("fontlist", "preview.size", 0), tree.PreviewSize());

    EXPECT_TRUE(tree.HorzGridLines);
    // Both grid-line switches turned off in the options dialog.
    TModalWatcher watcher;
    watcher.Answer = [](QWidget* aWindow) {
        if (!aWindow->inherits("app::TOptionsForm")) return false;
        auto* checks = aWindow->findChild<QListWidget*>("clbFontLists");
        if (!checks) return false;
        // The switches are picked by their text, so rewording these options means changing this
        // test too; if none matched, the wait below would time out.
        for (int i = 0; i < checks->count(); ++i)
            if (checks->item(i)->text().contains("grid lines")) checks->item(i)->setCheckState(Qt::Unchecked);
        for (QPushButton* button : aWindow->findChildren<QPushButton*>())
            if (button->text() == "OK") button->click();
        return true;
    };
    Shared().Action("acOptions")->trigger();
    // Both flags have to drop: a dialog that passed on just one of the two switches would fail
    // here.
    ASSERT_TRUE(Pump([&] { return !tree.HorzGridLines && !tree.VertGridLines; }, 10000))
        << "the options dialog's switches reach the list";
}

} // namespace
} // namespace app::testing
