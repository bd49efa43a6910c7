// The options dialog and the font library dialogs against the real service in a process of its
// own: defaults of an empty store, the legacy list form rewritten, Apply then Cancel, and a
// folder added through the dialogs whose fonts the service catalogues.
#include "app/client/testing/realservice.h"
#include "app/client/changenotifier.h"
#include "app/client/client.h"
#include "app/client/librarymanager.h"
#include "app/client/log.h"
#include "app/client/settings.h"
#include "app/client/starter.h"
#include "app/client/tests/startup.h"
#include "app/client/viewgenerator.h"
#include "app/ui/fontlibrary.h"
#include "app/ui/optionsdialog.h"
#include "app/ui/updatecheck.h"
#include "app/ui/welcome.h"
#include "foundation/mainthread.h"
#include "foundation/module.h"
#include "platform/codepage.h"
#include "platform/system.h"
#include "service/nodes/testing/serviceprocess.h"
#include "support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

using namespace app;
using namespace std::chrono_literals;

namespace {

// Waits for a condition while keeping this thread's work moving: each round runs the calls queued
// for the main thread, then Qt's events, so replies arrive here and not on another thread. A
// condition that already holds returns true without serving anything. The condition is tested just
// before the deadline, so a result that arrives in the last round still counts. The deadline is
// tested only between rounds, so a slow handler can overrun it.
bool Serve(const std::function<bool()>& aDone, std::chrono::milliseconds aTimeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + aTimeout;
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        foundation::TMainThread::CheckSynchronize();
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Gives each test its own set-up service client. Qt needs its application object before the first
// widget is built, which is why TestApplication() comes before the base set-up.
class DialogsOnTheService : public app::testing::TClientServiceTest {
protected:
    void SetUp() override {
        TestApplication();
        TClientServiceTest::SetUp();
    }
};

// Turns the list into one value per row, so a single comparison covers the number of rows as well
// as their states. A partially checked row counts as false.
std::vector<bool> Checks(QListWidget* aList) {
    std::vector<bool> values;
    for (int i = 0; i < aList->count(); ++i)
        values.push_back(aList->item(i)->checkState() == Qt::Checked);
    return values;
}

} // namespace

TEST_F(DialogsOnTheService, OptionsShowEveryDefaultOfAnEmptyStore) {
    TOptionsForm form(Settings());
    EXPECT_EQ(form.findChild<QComboBox*>("cbPreviewQuality")->currentText(), "System default");
    EXPECT_EQ(form.findChild<QComboBox*>("cbValueFormat")->currentText(), "Hexadecimal");
    EXPECT_TRUE(form.findChild<QCheckBox*>("cbShowWelcome")->isChecked());
    EXPECT_FALSE(form.findChild<QCheckBox*>("cbMinimizeToTray")->isChecked());
    EXPECT_EQ(form.findChild<QComboBox*>("cbComplexity")->currentIndex(), 2);
    EXPECT_EQ(form.findChild<QSpinBox*>("seImageWidth")->value(), 400);
    EXPECT_EQ(form.findChild<QSpinBox*>("seImageHeight")->value(), 300);
    EXPECT_EQ(Checks(form.findChild<QListWidget*>("clbWarnings")), std::vector<bool>(10, true));
    EXPECT_EQ(Checks(form.findChild<QListWidget*>("clbNotifications")), std::vector<bool>(2, true));
    EXPECT_EQ(Checks(form.findChild<QListWidget*>("clbFontLists")),
              (std::vector<bool>{false, true, true, false, true, false, false}));
    // Both lists come with their defaults, the first selected; one item can always be deleted.
    auto* previews = form.findChild<QListWidget*>("vtPreviewText");
    ASSERT_GT(previews->count(), 1);
    EXPECT_EQ(previews->currentRow(), 0);
    EXPECT_TRUE(form.findChild<QPushButton*>("btnPreviewDelete")->isEnabled());
    // At its first size every page's tab is whole, the last one too.
    form.show();
    // The layout is settled only once the shown form has processed its events; tab rectangles read
    // earlier could be provisional.
    QApplication::processEvents();
    auto* pages = form.findChild<QTabWidget*>("pcOptions");
    QTabBar* tabs = pages->tabBar();
    ASSERT_EQ(tabs->count(), 6);
    // Two checks are needed because the rectangle is in the tab bar's own coordinates: the last
    // tab (index 5 of 6) must end inside the bar, and the bar must end inside the tab widget.
    EXPECT_LE(tabs->tabRect(5).right(), tabs->width());
    EXPECT_LE(tabs->x() + tabs->width(), pages->width());
}

TEST_F(DialogsOnTheService, LegacyListsAreReadAndRewrittenInTheCurrentForm) {
    // A store holding only the legacy form of a long list.
    TPreviewList legacy;
    // Emptied first, so that the count of 12 checked below comes from the entries added here
    // alone.
    legacy.Clear();
    // Entry i gets 60 copies of one letter, from 'a' for entry 0 to 'l' for entry 11. That is 720
    // characters of text before titles, enough to need several lines once encoded.
    for (int i = 0; i < 12; ++i)
        legacy.Add(std::make_unique<TPreviewObject>("Title " + std::to_string(i), std::string(60, char('a' + i))));
    // The legacy value is converted from code page 1252 before it is stored. If the conversion
    // gives no value, the serialized bytes are stored as they are; for this plain ASCII text both
    // are the same.
    Settings().WriteString("previews", "data",
                           platform::CodePageToUtf8(legacy.Serialize(), 1252).value_or(legacy.Serialize()));
    Settings().WriteString("previews", "data2", "");

    TOptionsForm form(Settings());
    auto* list = form.findChild<QListWidget*>("vtPreviewText");
    // Must stop the test on failure: with fewer rows item(11) would be null and the next line
    // would dereference it.
    ASSERT_EQ(list->count(), 12);
    EXPECT_EQ(list->item(11)->text(), "Title 11");
    form.findChild<QPushButton*>("btnApply")->click();

    // The default "x" tells the two outcomes apart: the legacy value has to be present and empty,
    // not merely absent.
    EXPECT_EQ(Settings().ReadString("previews", "data", "x"), "");
    const std::string data2 = Settings().ReadString("previews", "data2", "");
    // More than 228 characters cannot fit on two lines of 76, so the loop below has full lines to
    // look at and parts.back() has an element.
    ASSERT_GT(data2.size(), 76u * 3);
    std::istringstream lines(data2);
    std::vector<std::string> parts;
    // getline() removes only the LF, so the CR of each break stays at the end of its part: 76 + 1
    // = 77 characters.
    for (std::string line; std::getline(lines, line);)
        parts.push_back(line);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        ASSERT_EQ(parts[i].size(), 77u) << "76 characters and the CR of the line break";
        EXPECT_EQ(parts[i].back(), '\r');
    }
    // The last line may be short, so only the upper limit applies. This also catches output with
    // no breaks at all, which would be one part of more than 228 characters.
    EXPECT_LE(parts.back().size(), 76u);
    TPreviewList reread;
    // Reads the new form back through the list's own reader, so the check covers content and not
    // just line lengths.
    reread.DeSerialize2(DecodeBase64(data2));
    ASSERT_EQ(reread.Count(), 12);
    EXPECT_EQ(reread[11].Text(), std::string(60, 'l'));
}

TEST_F(DialogsOnTheService, ApplyThenCancelKeepsTheAppliedValues) {
    {
        TOptionsForm form(Settings());
        form.findChild<QSpinBox*>("seImageWidth")->setValue(640);
        form.findChild<QListWidget*>("clbWarnings")->item(4)->setCheckState(Qt::Unchecked);
        form.findChild<QPushButton*>("btnApply")->click();
        // Changed after Apply, so 999 exists only in the form when Cancel is clicked, while 640 is
        // already stored.
        form.findChild<QSpinBox*>("seImageWidth")->setValue(999);
        form.findChild<QPushButton*>("btnCancel")->click();
    }
    // The defaults passed here, 0 and true, differ from the expected values, so only values really
    // written by Apply can pass.
    EXPECT_EQ(Settings().ReadInteger("charactergrid", "copycharimagedimensionwidth", 0), 640);
    EXPECT_FALSE(Settings().ReadBool("warnings", "deleteuserview", true));
    TOptionsForm again(Settings());
    EXPECT_EQ(again.findChild<QSpinBox*>("seImageWidth")->value(), 640);
}

TEST_F(DialogsOnTheService, ListEditingKeepsTheLastItemAndCapturesTheTextInUse) {
    TOptionsModel model(Settings());
    model.Load();
    // With no current item the text in use belongs to no entry. AddPreview() then takes that text
    // for the new entry; with an item selected, as further down, the new entry gets the stock text
    // instead.
    model.Previews.SetItemIndex(-1);
    model.Previews.SetCurrentText("My own text");
    const int added = model.AddPreview();
    EXPECT_EQ(model.Previews[added].Text(), "My own text");
    EXPECT_EQ(model.Previews[added].Title(), "New preview");
    model.Previews.SetItemIndex(0);
    const int next = model.AddPreview();
    EXPECT_EQ(model.Previews[next].Text(), "New preview");
    // Deleting the current item keeps its text in use with no current item.
    const std::string inUse = model.Previews.CurrentText();
    model.DeletePreview(0);
    EXPECT_EQ(model.Previews.ItemIndex(), -1);
    EXPECT_EQ(model.Previews.CurrentText(), inUse);
    while (model.CanDeletePreview())
        model.DeletePreview(0);
    EXPECT_EQ(model.Previews.Count(), 1);
    // Called without asking CanDeletePreview() first: the model itself must refuse to empty the
    // list, whatever the state of a button.
    model.DeletePreview(0);
    EXPECT_EQ(model.Previews.Count(), 1) << "the last one stays";
    while (model.CanDeleteSample())
        model.DeleteSample(model.Samples.Count() - 1);
    model.DeleteSample(0);
    EXPECT_EQ(model.Samples.Count(), 1);
}

TEST_F(DialogsOnTheService, AFolderAddedThroughTheDialogsIsCatalogued) {
    const std::string folder = fService.Root() + "/myfonts";
    std::filesystem::create_directories(folder);
    for (const char* name : {"dejavu-subset.ttf", "cantarell-subset.otf"})
        std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/" + name,
                                   folder + "/" + name);
    // The newfontfolder section holds the starting values for a new folder's entry form, so this
    // must be written before that form is built.
    Settings().WriteBool("newfontfolder", "creategroups", false);

    TFontLibraryForm form(fClient->LibraryManager(), Settings(), &fClient->ChangeNotifier());
    // The list arrives by way of the served events. Until loading ends, a row count of 0 would say
    // nothing about the library.
    ASSERT_TRUE(Serve([&] { return !form.Loading(); }));
    EXPECT_EQ(form.Items().rowCount(), 0);
    EXPECT_FALSE(form.acRemove->isEnabled());
    bool entryShown = false;
    // Stands in for a user at the entry form: it fills in the fields and passes on the result of
    // Confirm(). It runs inside trigger(), so entryShown can be checked straight afterwards.
    form.RunEntryForm = [&](TLibraryEntryForm& aEntry) {
        entryShown = true;
        EXPECT_EQ(aEntry.windowTitle(), "Add Font Folder");
        aEntry.edPath->setText(QString::fromStdString(folder));
        aEntry.cbKeepInSync->setChecked(true);
        aEntry.seInterval->setValue(90);
        return aEntry.Confirm();
    };
    Settings().WriteBool("general", "firstrun", true);
    // Confirms the flag really was set, so that finding it false later can only be the effect of
    // adding the folder.
    ASSERT_TRUE(Settings().ReadBool("general", "firstrun", false));
    form.acAdd->trigger();
    ASSERT_TRUE(entryShown);
    EXPECT_FALSE(Settings().ReadBool("general", "firstrun", true)) << "the first-run hint has done its work";
    // Nothing is served between trigger() and these checks, so the form is still waiting for its
    // list.
    EXPECT_TRUE(form.Loading()) << "busy until the list arrives";
    EXPECT_FALSE(form.acAdd->isEnabled());
    ASSERT_TRUE(Serve([&] { return !form.Loading() && form.Items().rowCount() == 1; }));
    const TFontLibraryEntry* entry = form.Items().Entry(0);
    // The entry keeps its path with a trailing slash, while the row shows it without one.
    EXPECT_EQ(entry->Path, folder + "/");
    EXPECT_EQ(entry->Interval, 90u);
    EXPECT_TRUE(entry->Flags & lfKeepInSync);
    EXPECT_EQ(LibraryRowTexts(*entry)[0], folder);
    EXPECT_EQ(LibraryRowTexts(*entry)[1], "90 min");
    EXPECT_EQ(Settings().ReadInteger("newfontfolder", "syncinterval", 0), 90) << "the next folder starts there";

    // The service indexes the folder: both fonts reach the catalogue.
    int fonts = -1;
    struct TReceiver {
        int* Count;
        // Only counts: the reply keeps its sets and frees them.
        void Ready(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
            aAccepted = false;
            *Count = aParms.StaticSet()->RowCount();
        }
    } receiver{&fonts};
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    // Indexing runs in the service at its own pace, so the view is compiled again until both fonts
    // appear, for example 0, then 1, then 2 rows. The count goes back to -1 before each request;
    // otherwise Serve() would return at once with the previous answer.
    while (fonts != 2 && std::chrono::steady_clock::now() < deadline) {
        fonts = -1;
        fClient->ViewGenerator().CompileView("all", "[ident]\ndispname=All\n[fields]\n",
                                             TViewGeneratorReadyCallBack::Of<&TReceiver::Ready>(&receiver));
        ASSERT_TRUE(Serve([&] { return fonts >= 0; }));
        if (fonts != 2) std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(fonts, 2);

    // Removing asks first; No keeps the folder.
    form.vtFolders->setCurrentIndex(form.Items().index(0, 0));
    form.AskYesNo = [](const std::string& aText) {
        EXPECT_EQ(aText, "Are you sure you want to remove this folder from your library?");
        return false;
    };
    form.acRemove->trigger();
    // After No the form must not be busy: no removal was started.
    EXPECT_FALSE(form.Loading());
    form.AskYesNo = [](const std::string&) { return true; };
    form.acRemove->trigger();
    // A list asked for by an earlier change notice may come first.
    EXPECT_TRUE(Serve([&] { return !form.Loading() && form.Items().rowCount() == 0; }));
}

TEST_F(DialogsOnTheService, EntryChecksRefuseWarnAndKeepTheDefaults) {
    const std::string fontsFolder = fService.Root() + "/fonts-here", plain = fService.Root() + "/plain";
    std::filesystem::create_directories(fontsFolder + "/sub");
    std::filesystem::create_directories(plain);
    int drive = platform::dtFixed;
    auto prepare = [&](TLibraryEntryForm& aForm, TFontLibraryEntry& aEntry) {
        // Captures drive by reference, so a case changes the reported drive type just by assigning
        // the variable. Both overrides are in place before Initialize() runs.
        aForm.Model().DriveTypeOf = [&](const std::string&) { return drive; };
        aForm.Model().FontsFolder = fontsFolder;
        aForm.Initialize(aEntry);
    };
    // Inputs first, then expectations: drive is the type reported for the path, answer the reply
    // to a question, accepted the result of Confirm(). A subfolder of the fonts folder counts as
    // the fonts folder. With sync on, a question decides; with sync off none is asked, which is
    // why answer = false still ends in acceptance. The removable drive shows a message yet is
    // accepted, so a message alone does not mean refusal.
    struct Case {
        const char* what;
        std::string path;
        bool keepInSync;
        int drive;
        bool answer;
        bool accepted;
        std::string message;
        bool asked;
    } cases[] = {
        {"missing folder", fService.Root() + "/none", true, platform::dtFixed, true, false,
         "The selected folder does not exist.", false},
        {"fonts folder kept in sync, No", fontsFolder + "/sub", true, platform::dtFixed, false, false, "", true},
        {"fonts folder kept in sync, Yes", fontsFolder, true, platform::dtFixed, true, true, "", true},
        {"fonts folder without sync", fontsFolder, false, platform::dtFixed, false, true, "", false},
        {"unknown drive", plain, true, platform::dtUnknown, true, false,
         "The selected path is not located on a supported drive.", false},
        {"network share", plain, true, platform::dtRemote, true, true, "", false},
        {"removable kept in sync", plain, true, platform::dtRemovable, true, true,
         "Please be aware the keep in sync feature is not suitable for this drive.", false},
    };
    for (const Case& c : cases) {
        // A fresh entry and form for each case, so no choice carries over. The entry is declared
        // first and so outlives the form initialized with it.
        TFontLibraryEntry entry;
        TLibraryEntryForm form(Settings());
        drive = c.drive;
        prepare(form, entry);
        std::string message;
        bool asked = false;
        form.Inform = [&](const std::string& aText, bool) { message = aText; };
        form.AskYesNo = [&](const std::string&) {
            asked = true;
            return c.answer;
        };
        form.edPath->setText(QString::fromStdString(c.path));
        form.cbKeepInSync->setChecked(c.keepInSync);
        EXPECT_EQ(form.Confirm(), c.accepted) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }

    // Modifying never offers group creation: OK clears the bit of the copy.
    TFontLibraryEntry existing;
    existing.ID = 7;
    existing.Path = plain;
    // Leaves out lfKeepInSync on purpose of the checks below: the interval field must be disabled
    // even though the entry has an interval of 30.
    existing.Flags = lfRecursive | lfCreateGroups | lfInstallAll | lfSmartInstall;
    existing.Interval = 30;
    TLibraryEntryForm modify(Settings());
    drive = platform::dtFixed;
    prepare(modify, existing);
    EXPECT_EQ(modify.windowTitle(), "Modify Font Folder");
    EXPECT_FALSE(modify.cbCreateGroups->isEnabled());
    EXPECT_FALSE(modify.seInterval->isEnabled()) << "not kept in sync";
    EXPECT_TRUE(modify.cbSmartInstall->isEnabled());
    ASSERT_TRUE(modify.Confirm());
    // Read from the entry itself, which has taken over the form's choices by the time Confirm()
    // has returned.
    EXPECT_EQ(existing.Flags & lfCreateGroups, 0);
    EXPECT_EQ(existing.Flags & lfKeepInSync, 0);

    // Cancel still leaves its choices as the next folder's defaults.
    {
        TFontLibraryEntry entry;
        TLibraryEntryForm form(Settings());
        prepare(form, entry);
        form.cbRecursive->setChecked(false);
        form.cbKeepInSync->setChecked(false);
        form.btnCancel->click();
        // No dialog loop runs here, so Finalize() is called by hand; the defaults are read only
        // after it.
        form.Finalize();
    }
    EXPECT_FALSE(Settings().ReadBool("newfontfolder", "indexrecursivly", true));
    EXPECT_FALSE(Settings().ReadBool("newfontfolder", "keepinsync", true));
}

TEST_F(DialogsOnTheService, TheWelcomeDialogStoresItsCheckBoxWhenItCloses) {
    EXPECT_TRUE(Settings().ReadBool("startup", "showwelcome", true));
    auto* welcome = new TWelcomeForm(Settings(), nullptr);
    EXPECT_TRUE(welcome->cbShowStartup->isChecked());
    EXPECT_EQ(welcome->windowTitle().toStdString(), "Welcome to " + foundation::ProgramVersionInfo().ProductName);
    EXPECT_GE(welcome->URLs().size(), 5u) << "help, pdf and the three web links";
    welcome->cbShowStartup->setChecked(false);
    welcome->show();
    welcome->btnClose->click(); // closing frees it
    // The form must not be touched after the click, so the result is watched through the settings,
    // with events served meanwhile for the closing to complete.
    ASSERT_TRUE(Serve([&] { return !Settings().ReadBool("startup", "showwelcome", true); }, 5s));
}

TEST_F(DialogsOnTheService, BackgroundChecksFollowTheIntervalAndTheLastCheck) {
    // Times are day numbers with a fraction, but only the whole day is noted: 46000. So 46006.9 is
    // 6.9 days later and not yet due, while 46007.4 is 7.4 days later and due.
    const double now = 46000.4;
    EXPECT_FALSE(BackgroundCheckDue(Settings(), now)) << "the first run only notes the day";
    EXPECT_EQ(Settings().ReadInteger("auto.update", "last.check", 0), 46000);
    EXPECT_FALSE(BackgroundCheckDue(Settings(), now + 6.5)) << "6.9 days after the noted day";
    EXPECT_TRUE(BackgroundCheckDue(Settings(), now + 7.0));
    // An interval of 0 turns background checks off: even 100 days later none is due.
    Settings().WriteInteger("auto.update", "interval", 0);
    EXPECT_FALSE(BackgroundCheckDue(Settings(), now + 100));
    const TUpdateConfig config = TUpdateConfig::FromSettings(Settings());
    EXPECT_FALSE(config.Consent) << "nothing is fetched before the user agreed";
    // rfind() with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(config.Server.rfind("https://", 0), 0u);
}

// Needs no service, since the row texts are made from the entry alone. Column 1 depends on the
// sync flag: kept in sync with interval 0 reads "Manual", not kept in sync stays empty. Column 2
// shows whether subfolders are included.
TEST(FontLibraryRows, TextsStatesAndTooltip) {
    TFontLibraryEntry entry;
    entry.Path = "/srv/fonts/";
    entry.Flags = lfKeepInSync;
    entry.Interval = 0;
    EXPECT_EQ(LibraryRowTexts(entry)[0], "/srv/fonts");
    EXPECT_EQ(LibraryRowTexts(entry)[1], "Manual");
    EXPECT_EQ(LibraryRowTexts(entry)[2], "No");
    entry.Flags = lfRecursive;
    EXPECT_EQ(LibraryRowTexts(entry)[1], "");
    EXPECT_EQ(LibraryRowTexts(entry)[2], "Yes");
    EXPECT_EQ(LibraryRowTooltip(entry), "");
    entry.Flags |= lfUnavailable;
    EXPECT_EQ(LibraryRowTooltip(entry), "The folder is currently not available. Please make sure Pellmor is running.");
    // Compares only the length, 17 characters: a time of 0 must still give a text as long as the
    // full pattern, not an empty one.
    EXPECT_EQ(LibraryTimeText(0).size(), std::string("dd-mm-yy hh:nn:ss").size());
}
