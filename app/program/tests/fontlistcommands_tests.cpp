// The font list's commands as the program connects them: the File menu's export, "Open Containing
// Folder", the tree as a drag source, "Edit Preview Text".
#include "programfixture.h"

#include "app/client/selectedfont.h"

#include <QFileDialog>
#include <QListWidget>

#include <gtest/gtest.h>

namespace app::testing {
namespace {

class FontListCommands : public TProgramTest {};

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
        if (!picker) return false;
        picker->setDirectory(QString::fromStdString(target));
        static_cast<QDialog*>(picker)->done(QDialog::Accepted);
        return true;
    };
    exportAction->trigger();
    EXPECT_TRUE(watcher.SawObject("SelectFolderDialog")) << "the program's folder picker asks";
    ASSERT_TRUE(Pump([&] { return !std::filesystem::is_empty(target); }, 20000));
    bool copied = false;
    for (const auto& entry : std::filesystem::directory_iterator(target))
        copied = copied || entry.path().extension() == ".ttf";
    EXPECT_TRUE(copied);
}

TEST_F(FontListCommands, OpenContainingFolderOpensTheSelectedFontsFolder) {
    CatalogueAndShow({Data("dejavu-subset.ttf")});
    SelectFirstFont();
    ASSERT_TRUE(Pump([&] { return fClient->SelectedFontHandler().SelectedSummary() != nullptr; }, 20000));
    QAction* open = FontList().ListAction("acOpenInExplorer");
    ASSERT_TRUE(open->isEnabled());
    TModalWatcher watcher;
    open->trigger();
    PumpFor(100);
    EXPECT_FALSE(watcher.SawText("Cannot locate folder information")) << watcher.Seen.size();
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], fService.Root() + "/myfonts");
}

} // namespace
} // namespace app::testing
