// The views panel, the view editor and the save view dialog against the real corvane in a process
// of its own, with a library folder of real fonts: custom views are saved, listed, shown,
// renamed and deleted on the service's side, and a saved view survives a restart of the service
// and of the program's client objects.
#include "app/client/client.h"
#include "app/client/librarymanager.h"
#include "app/client/log.h"
#include "app/client/statistics.h"
#include "app/client/tagmanager.h"
#include "app/client/tests/fakelibrary.h"
#include "app/client/tests/startup.h"
#include "app/client/viewgenerator.h"
#include "app/fontlist/panel/saveview.h"
#include "app/fontlist/panel/vieweditor.h"
#include "app/fontlist/panel/viewspanel.h"
#include "app/ui/tagmanagerform.h"
#include "app/ui/tests/support.h"
#include "platform/service.h"
#include "service/db/virtualset.h"
#include "service/nodes/testing/serviceprocess.h"
#include "service/nodes/testing/testclient.h"
#include "service/protocol/protocolconstants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

using namespace app;
using namespace app::testing;
using namespace std::chrono_literals;

namespace {

using TNames = std::set<std::string>;

// The font list panel as the views panel and the editor drive it: it asks the view generator and
// keeps the full names of the fonts the last reply listed.
class TFontListTarget : public IViewTarget {
public:
    // The generator is held by reference and must outlive this object, which is why the target is
    // reset before the client wherever both go.
    explicit TFontListTarget(TLettrixViewGenerator& aGen) : fGen(aGen) {}
    // Withdraws this object's requests, so that a late reply does not call into a destroyed
    // target.
    ~TFontListTarget() override { fGen.AbortRequests(CallBack()); }
    TViewsPanel* Panel = nullptr;
    TNames Fonts;
    std::string Caption, LastText;
    // Each request adds to Named or Compiled and each reply to Replies; the two waiting methods
    // work from these counters alone.
    int Named = 0, Compiled = 0, Replies = 0;

    void SetNamedView(const std::string& aCaption, const std::string& aViewName, bool) override {
        Caption = aCaption;
        ++Named;
        fRefresh = false;
        fGen.RequestNamedView(CallBack(), aViewName);
    }
    void SetCompileView(const std::string& aName, const std::string& aText, const std::string&, bool aRefresh) override {
        Caption = aName;
        LastText = aText;
        ++Compiled;
        // One flag serves for the latest request only: while several are under way, an earlier
        // reply already sees the flag of the last one.
        fRefresh = aRefresh;
        fGen.CompileView(aName, aText, CallBack());
    }
    bool AwaitReply() {
        // Counts only replies that come after this call. One that was served earlier does not
        // satisfy it, and the wait then runs until its time limit.
        const int before = Replies;
        return ServeUntil([&] { return Replies > before; }, 60000);
    }
    // Every request made so far has its reply.
    bool Settle() { return ServeUntil([&] { return Replies >= Named + Compiled; }, 60000); }

private:
    TViewGeneratorReadyCallBack CallBack() { return TViewGeneratorReadyCallBack::Of<&TFontListTarget::Ready>(this); }
    // A reply without a static set leaves Fonts empty but still counts, so the waits end on it as
    // well.
    void Ready(TLettrixViewGeneratorReadyParms& aParms, bool&) {
        Fonts.clear();
        if (service::TVirtualResultSet* set = aParms.StaticSet()) {
            const int column = set->GetColumnIndex("fullfontname");
            set->Rewind();
            service::TDBRow* row = nullptr;
            while (set->FetchRow(row)) Fonts.insert(row->GetFieldByIndex(column)->GetAsWideString());
        }
        ++Replies;
        // Panel stays null until MakePanel sets it, so the targets used while preparing the suite
        // refresh nothing.
        if (fRefresh && Panel) Panel->Refresh();
    }
    TLettrixViewGenerator& fGen;
    bool fRefresh = false;
};

// Looks at direct children only and compares the letter case too. Null means "not listed yet",
// which the tests poll for.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* aSection, const std::string& aName) {
    for (int i = 0; i < aSection->childCount(); ++i)
        if (aSection->child(i)->text(0).toStdString() == aName) return aSection->child(i);
    return nullptr;
}

// Three serif and two sans faces. The bold sans face fits the weight range used below but not the
// tag, so a view that ignored the tag would list it.
constexpr const char* kFonts[] = {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-BoldItalic.ttf",
                                  "DejaVuSans-Bold.ttf", "DejaVuSans.ttf"};
constexpr const char* kServiceName = "VQkdx";

// One service and one catalogue serve the whole suite, while the client objects are made anew for
// each test. Custom views left by one test are still listed in the next, so tests must not assume
// how many there are.
class ViewsOnTheRealService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestApplication();
        // With DEBUGLOG set in the environment no sink is installed here; otherwise log lines are
        // swallowed.
        if (!getenv("DEBUGLOG")) SetLogSink([](const std::string&, const std::string&) {});
        std::string error;
        fService = new service::testing::TServiceProcess;
        ASSERT_TRUE(fService->Start(CORVANE_PROGRAM, error)) << error;
        BecomeMainThread();
        RegisterLettrixVersionInfo();
        auto client = std::make_unique<TLettrixClient>();
        ASSERT_TRUE(StartUpAgainstTheService(*client));
        const std::string folder = fService->Root() + "/library";
        // The folder is filled before it is added to the library, so the fonts are already there
        // when the service first looks at it.
        std::filesystem::create_directories(folder);
        for (const char* name : kFonts)
            std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + name, folder + "/" + name);
        bool added = false;
        // The callback is bound to a member function of an object, so a small local type carries
        // the flag.
        struct TLib {
            bool* Added;
            void Ready(TLibraryManagerReadyParams&, bool&) { *Added = true; }
        } lib{&added};
        TFontLibraryEntry entry;
        entry.Path = folder;
        entry.Flags = lfKeepInSync | lfRecursive;
        client->LibraryManager().AddEntry(TLibraryManagerReadyCallBack::Of<&TLib::Ready>(&lib), entry);
        // This reply only answers the adding of the entry. The fonts turn up in views later, which
        // the loop below waits for.
        ASSERT_TRUE(ServeUntil([&] { return added; }, 60000));
        // Wait until the folder is catalogued, then tag the serif faces.
        TFontListTarget all(client->ViewGenerator());
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        do {
            // A fields section without criteria selects every catalogued font, so the view's size
            // shows how far the catalogue has come.
            all.SetCompileView("All", "[fields]\r\n", "", false);
            ASSERT_TRUE(all.AwaitReply());
            if (all.Fonts.size() == std::size(kFonts)) break;
            std::this_thread::sleep_for(300ms);
        } while (std::chrono::steady_clock::now() < deadline);
        // The loop also ends at its deadline; this check tells that case from success.
        ASSERT_EQ(all.Fonts.size(), std::size(kFonts));
        fAllFonts = all.Fonts;
        TLettrixTagManager& tags = client->TagManager();
        ASSERT_TRUE(ServeUntil([&] { return tags.TagsReady(); }));
        // The font ids of the serif faces from a view that selects them by family.
        struct TIds {
            foundation::TCardinalList Ids;
            bool Done = false;
            void Ready(TLettrixViewGeneratorReadyParms& aParms, bool&) {
                // The font ids come from the rows of the dynamic set, whereas TFontListTarget
                // takes the full names from the static one.
                for (const auto& row : *aParms.DynamicSet()) Ids.push_back(uint32_t(row->FontId));
                Done = true;
            }
        } serif;
        client->ViewGenerator().CompileView("Serif", "[fields]\r\nfamilyop=like\r\nfamily=DejaVu Serif\r\n",
                                            TViewGeneratorReadyCallBack::Of<&TIds::Ready>(&serif));
        ASSERT_TRUE(ServeUntil([&] { return serif.Done; }, 60000));
        // Exactly the three serif files match the family. Tagging a different number would spoil
        // the counts that later steps rely on.
        ASSERT_EQ(serif.Ids.size(), 3u);
        tags.TagFontsSet(serif.Ids, "Headline serif");
        TFontListTarget tagged(client->ViewGenerator());
        ASSERT_TRUE(ServeUntil(
            [&] {
                // A reply shows the state at one moment, so each round compiles the view afresh
                // until the tag has reached all three fonts.
                tagged.SetCompileView("t", "[fields]\r\ntags=Headline serif\r\n", "", false);
                return tagged.AwaitReply() && tagged.Fonts.size() == 3;
            },
            30000));
    }
    // The clients are gone by now: the one used for preparation ended with SetUpTestSuite, and the
    // others with each test's TearDown.
    static void TearDownTestSuite() {
        delete fService;
        fService = nullptr;
        SetLogSink(nullptr);
    }
    void SetUp() override {
        fClient = std::make_unique<TLettrixClient>();
        ASSERT_TRUE(StartUpAgainstTheService(*fClient));
        fTarget = std::make_unique<TFontListTarget>(fClient->ViewGenerator());
    }
    // Users go before what they use: the panel refers to the target and the generator, and the
    // target refers to the generator, which belongs to the client.
    void TearDown() override {
        fPanel.reset();
        fTarget.reset();
        fClient.reset();
    }
    // A views panel over the client objects, once both of its lists have come.
    void MakePanel() {
        fPanel = std::make_unique<TViewsPanel>(fClient->ViewGenerator(), fTarget.get(), &fClient->Statistics(), nullptr);
        fPanel->ShowError = [this](const std::string& aText) { fErrors.push_back(aText); };
        fTarget->Panel = fPanel.get();
        ASSERT_TRUE(ServeUntil([&] { return fPanel->SysNode()->childCount() > 0; }, 60000));
        // The first view's reply may already have been served while the list was awaited.
        // AwaitReply would not count it, so an earlier reply is accepted too.
        ASSERT_TRUE(fTarget->AwaitReply() || fTarget->Replies > 0);
        // The condition is never true, so this just serves events for 300 ms. An empty custom list
        // shows nothing to wait for; tests that need a certain custom view wait for its node
        // themselves.
        ServeUntil([] { return false; }, 300); // the custom list
    }
    // Saves the editor's fields under aName through Save As and the save dialog.
    void SaveAs(TViewEditorForm& aEditor, const std::string& aName) {
        // Two hooks are nested: the editor hands over its dialog here, and ExecuteAs then calls
        // RunModal in place of a real modal loop. They capture this call's arguments by reference
        // and are valid only until SaveAs returns.
        aEditor.RunSaveDialog = [&](TSaveViewForm& aDialog, bool aSaveAs) {
            EXPECT_TRUE(aSaveAs);
            aDialog.RunModal = [&](QDialog& aShown) {
                // The dialog proposes a name from the number of listed views, so the test's own
                // name is entered only after loading has ended.
                EXPECT_TRUE(ServeUntil([&] { return aDialog.pbLoading->isHidden(); }, 60000));
                EXPECT_EQ(aShown.windowTitle().toStdString(), "Save View As...");
                aDialog.edViewName->setText(QString::fromStdString(aName));
                // A click on a disabled button does nothing in Qt, so with an unusable name the
                // result would stay Rejected.
                aDialog.btnSave->click();
                return aShown.result();
            };
            return aDialog.ExecuteAs();
        };
        aEditor.acSaveViewAsExecute();
    }
    // The order matters: the old process must report that it has stopped before a new one is
    // started. Client objects should be released before the call, as their connection ends with
    // the process.
    void RestartService() {
        std::string error;
        ASSERT_TRUE(platform::ControlServiceProcess(kServiceName, false, error)) << error;
        ASSERT_TRUE(ServeUntil([] { return platform::QueryServiceState(kServiceName) == platform::svsStopped; }, 60000));
        ASSERT_TRUE(platform::StartServiceProcess(kServiceName, error)) << error;
        // A started process is not yet a reachable one; only a successful connection to the pipe
        // shows that clients can start up against it.
        ASSERT_TRUE(ServeUntil(
            [] { return service::testing::TTestClient().Connect(service::kServicePipeName, 2000); }, 60000));
    }

    static service::testing::TServiceProcess* fService;
    static TNames fAllFonts;
    std::unique_ptr<TLettrixClient> fClient;
    std::unique_ptr<TFontListTarget> fTarget;
    std::unique_ptr<TViewsPanel> fPanel;
    // GoogleTest makes a new fixture object for each test, so this list starts empty every time.
    std::vector<std::string> fErrors;
};

service::testing::TServiceProcess* ViewsOnTheRealService::fService = nullptr;
TNames ViewsOnTheRealService::fAllFonts;

TEST_F(ViewsOnTheRealService, ASavedBoldSerifViewListsExactlyItsFontsAndSurvivesARestart) {
    MakePanel();
    // The first predefined view is focused and shown once its list has come.
    ASSERT_NE(fPanel->Tree()->currentItem(), nullptr);
    EXPECT_EQ(fPanel->Tree()->currentItem(), fPanel->SysNode()->child(0));
    EXPECT_GE(fTarget->Named, 1);
    QTreeWidgetItem* active = nullptr;
    for (int i = 0; i < fPanel->SysNode()->childCount(); ++i)
        if (fPanel->NodeOf(fPanel->SysNode()->child(i)).Data1 == "%active%") active = fPanel->SysNode()->child(i);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(fPanel->CountText(active), std::to_string(fClient->Statistics().ActiveCount()))
        << "the count beside the active view is the statistics module's";
    EXPECT_EQ(fPanel->CountText(fPanel->SysNode()->child(1)), "");

    // New View: the editor shows each change at once and saves through the save dialog.
    fPanel->OnEditorShown = [&](TViewEditorForm& aEditor) {
        const int before = fTarget->Compiled;
        // One change at a time, as a user makes them.
        aEditor.cmbWeight->setCurrentIndex(roBetween);
        // Settle needs no new reply when none is outstanding, so it fits here whether or not the
        // change caused a compile.
        EXPECT_TRUE(fTarget->Settle());
        aEditor.cmbWeightLeft->setCurrentIndex(6);                           // Bold
        EXPECT_TRUE(fTarget->Settle());
        // The last weight is 950, so the range runs from 700 to 950 and leaves out the normal
        // faces at 400.
        aEditor.cmbWeightRight->setCurrentIndex(aEditor.cmbWeightRight->count() - 1); // Extra-black
        aEditor.mmoTags->setPlainText("Headline serif");
        EXPECT_TRUE(fTarget->Settle());
        EXPECT_GT(fTarget->Compiled, before) << "automatic update compiles every change";
        EXPECT_TRUE(aEditor.acSaveViewAs->isEnabled());
        SaveAs(aEditor, "Bold serif");
        EXPECT_EQ(aEditor.EditingView(), "Bold serif");
        EXPECT_FALSE(aEditor.IsDirty());
    };
    // Saving has already happened in the editor, so closing with Rejected loses nothing. The wait
    // keeps the editor open until the new view has reached the tree.
    fPanel->RunModal = [&](QDialog&) {
        EXPECT_TRUE(ServeUntil([&] { return ChildNamed(fPanel->UsrNode(), "Bold serif") != nullptr; }, 60000));
        return int(QDialog::Rejected);
    };
    fPanel->NewView();
    // The display name is what makes this text a named custom view; the automatic updates send the
    // fields without an ident section.
    EXPECT_NE(fTarget->LastText.find("[ident]\r\ndispname=Bold serif\r\n"), std::string::npos);
    QTreeWidgetItem* saved = ChildNamed(fPanel->UsrNode(), "Bold serif");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(fPanel->Tree()->currentItem(), saved) << "the saved view is focused";
    ASSERT_TRUE(fTarget->AwaitReply());
    // Both criteria are needed for this pair: the regular serif face has the tag but not the
    // weight, and the bold sans face has the weight but not the tag.
    const TNames boldSerif = {"DejaVu Serif Bold", "DejaVu Serif Bold Italic"};
    EXPECT_EQ(fTarget->Fonts, boldSerif);
    EXPECT_EQ(fTarget->Caption, "Bold serif");

    // A restart of the service and of the client objects keeps the view.
    fPanel.reset();
    fTarget.reset();
    fClient.reset();
    RestartService();
    fClient = std::make_unique<TLettrixClient>();
    ASSERT_TRUE(StartUpAgainstTheService(*fClient));
    fTarget = std::make_unique<TFontListTarget>(fClient->ViewGenerator());
    MakePanel();
    // MakePanel gives the custom list only a short time, so the node is awaited before it is
    // selected.
    ASSERT_TRUE(ServeUntil([&] { return ChildNamed(fPanel->UsrNode(), "Bold serif") != nullptr; }, 60000));
    fPanel->Tree()->setCurrentItem(ChildNamed(fPanel->UsrNode(), "Bold serif"));
    ASSERT_TRUE(fTarget->AwaitReply());
    EXPECT_EQ(fTarget->Fonts, boldSerif);

    // Editing loads the definition back into the fields.
    fPanel->RunModal = [&](QDialog& aDialog) {
        auto& editor = static_cast<TViewEditorForm&>(aDialog);
        // The definition arrives from the service after the editor has opened; before the loading
        // bar is hidden the fields do not yet show the view.
        EXPECT_TRUE(ServeUntil([&] { return editor.pbLoading->isHidden(); }, 60000));
        EXPECT_EQ(editor.EditingView(), "Bold serif");
        EXPECT_EQ(editor.cmbWeight->currentIndex(), int(roBetween));
        EXPECT_EQ(editor.cmbWeightLeft->currentText().toStdString(), "Bold");
        EXPECT_EQ(editor.mmoTags->toPlainText().toStdString(), "Headline serif");
        // Filling the fields from the definition must not count as a change by the user, or
        // closing would ask to save.
        EXPECT_FALSE(editor.IsDirty());
        return int(QDialog::Rejected);
    };
    fPanel->OnEditorShown = nullptr;
    fPanel->EditView();
}

TEST_F(ViewsOnTheRealService, RenamesRefuseOtherViewsNamesAndDeletingRefocusesThePredefinedViews) {
    MakePanel();
    for (const char* name : {"Headings", "Display"}) {
        // The last argument is true, so the target refreshes the panel when the reply comes.
        // Without that the new view would not be asked for here.
        fTarget->SetCompileView(name, std::string("[ident]\r\ndispname=") + name + "\r\n\r\n[fields]\r\nregular=1\r\n\r\n",
                                "", true);
        ASSERT_TRUE(fTarget->AwaitReply());
        ASSERT_TRUE(ServeUntil([&] { return ChildNamed(fPanel->UsrNode(), name) != nullptr; }, 60000));
    }
    fPanel->Tree()->setCurrentItem(ChildNamed(fPanel->UsrNode(), "Headings"));
    EXPECT_TRUE(fPanel->acRenameView->isEnabled());
    EXPECT_TRUE(fPanel->acDeleteView->isEnabled());

    // To another view's name in other case and with blanks: refused with the message.
    std::string title, box;
    fPanel->RunRename = [&](QDialog& aDialog) {
        auto& rename = static_cast<TRenameTagForm&>(aDialog);
        title = rename.windowTitle().toStdString();
        EXPECT_EQ(rename.edTag->text().toStdString(), "Headings");
        // "Display" exists, and the comparison ignores outer blanks and letter case. The message
        // shows the name trimmed but in the case it was typed in.
        rename.edTag->setText("  dISPLAY ");
        rename.TryAccept();
        return rename.result();
    };
    fPanel->RenameView();
    EXPECT_EQ(title, "Rename View");
    EXPECT_EQ(fErrors, std::vector<std::string>{"\"dISPLAY\" already exists, please choose a different name."});

    // Only the letter case of its own name: allowed without the check.
    fPanel->RunRename = [&](QDialog& aDialog) {
        auto& rename = static_cast<TRenameTagForm&>(aDialog);
        rename.edTag->setText("headings");
        rename.TryAccept();
        return rename.result();
    };
    fPanel->RenameView();
    EXPECT_TRUE(ServeUntil([&] { return ChildNamed(fPanel->UsrNode(), "headings") != nullptr; }, 60000));
    // Still the one message from the refused rename.
    EXPECT_EQ(fErrors.size(), 1u);

    // Deleting the focused custom view focuses the first predefined view.
    fPanel->Tree()->setCurrentItem(ChildNamed(fPanel->UsrNode(), "headings"));
    fPanel->ConfirmDelete = [] { return true; };
    fPanel->DeleteView();
    // The node's absence has to be awaited, since the deletion goes through the service.
    ASSERT_TRUE(ServeUntil([&] { return ChildNamed(fPanel->UsrNode(), "headings") == nullptr; }, 60000));
    EXPECT_EQ(fPanel->Tree()->currentItem(), fPanel->SysNode()->child(0));
    EXPECT_FALSE(fPanel->acDeleteView->isEnabled());
}

TEST_F(ViewsOnTheRealService, TheSaveDialogProposesTheNextNameAndAsksBeforeOverwriting) {
    for (const char* name : {"One", "Two", "Three"}) {
        // There is no panel in this test, so no refresh is asked for; the dialog fetches its own
        // list.
        fTarget->SetCompileView(name, std::string("[ident]\r\ndispname=") + name + "\r\n\r\n[fields]\r\nitalic=1\r\n\r\n",
                                "", false);
        ASSERT_TRUE(fTarget->AwaitReply());
    }
    // A quick search's view has no display name: nobody could pick it, so it is not listed.
    fTarget->SetCompileView("Quick Search", "[fields]\r\nfontnameop=like\r\nfontname=Deja\r\n", "", false);
    ASSERT_TRUE(fTarget->AwaitReply());
    TSaveViewForm dialog(fClient->ViewGenerator());
    // The dialog is never really shown, so isVisible would be false for its children. isVisibleTo
    // tells whether the bar would be visible if the dialog were.
    EXPECT_TRUE(dialog.pbLoading->isVisibleTo(&dialog));
    ASSERT_TRUE(ServeUntil([&] { return dialog.pbLoading->isHidden(); }, 60000));
    std::vector<std::string> listed;
    for (int i = 0; i < dialog.lbViews->count(); ++i) listed.push_back(dialog.lbViews->item(i)->text().toStdString());
    // The number follows from the views actually listed, because other tests may have left some:
    // with three listed the proposal is "View 4".
    EXPECT_EQ(dialog.edViewName->text().toStdString(), "View " + std::to_string(listed.size() + 1));
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Two"), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), ""), listed.end());

    dialog.edViewName->setText("   ");
    EXPECT_FALSE(dialog.btnSave->isEnabled());
    int asked = 0;
    dialog.AskOverwrite = [&](const std::string& aText) {
        EXPECT_EQ(aText, "The selected view already exists, do you want to overwrite it?");
        ++asked;
        return false;
    };
    // The name differs from "Two" only in letter case and still counts as that view.
    dialog.edViewName->setText("tWO");
    dialog.btnSaveClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected)) << "No keeps the dialog open";
    EXPECT_EQ(dialog.ViewName(), "");
    // The comma expression counts the question and answers yes.
    dialog.AskOverwrite = [&](const std::string&) { return ++asked, true; };
    dialog.RunModal = [&](QDialog&) {
        // value(0) gives null instead of failing when nothing is found; "Three" was saved above,
        // so there is an item.
        auto* item = dialog.lbViews->findItems("Three", Qt::MatchExactly).value(0);
        emit dialog.lbViews->itemDoubleClicked(item);
        return dialog.result();
    };
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(asked, 2) << "double-clicking an existing view asks at once";
    EXPECT_EQ(dialog.ViewName(), "Three");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Save View");
}

TEST_F(ViewsOnTheRealService, TheEditorRecompilesAsToldKeepsRangesOrderedAndAsksBeforeLosingChanges) {
    // The editor works here without a panel, straight on the generator and the target.
    TViewEditorForm editor(fClient->ViewGenerator(), fTarget.get());
    editor.cmbItalic->setCurrentIndex(ynNo);
    // The target records the text as soon as it is asked to compile, so it can be checked before
    // the reply arrives.
    EXPECT_EQ(fTarget->LastText, "[fields]\r\nitalic=0\r\n\r\n");
    EXPECT_TRUE(fTarget->Settle());
    editor.cbAutoUpdate->setChecked(false);
    EXPECT_TRUE(editor.btnShowResults->isEnabled());
    // Taken after Settle and with automatic update off, so any later increase would come from an
    // unwanted compile.
    const int compiled = fTarget->Compiled;
    editor.cmbWeight->setCurrentIndex(roBetween);
    EXPECT_TRUE(editor.cmbWeightRight->isEnabled());
    editor.cmbWeightLeft->setCurrentIndex(6);
    editor.cmbWeightRight->setCurrentIndex(2);
    EXPECT_EQ(editor.cmbWeightLeft->currentIndex(), 2) << "a right weight below the left moves the left down";
    EXPECT_EQ(fTarget->Compiled, compiled) << "without automatic update only Show Results compiles";
    editor.btnShowResults->click();
    // Both bounds now stand at position 2, Light, so 300 is written twice, the right bound first.
    EXPECT_EQ(fTarget->LastText, "[fields]\r\nitalic=0\r\nweightop=between\r\nweightr=300\r\nweight=300\r\n\r\n");
    ASSERT_TRUE(fTarget->AwaitReply());

    // Closing with changes asks; Cancel keeps the form open, No clears on New View.
    int asked = 0;
    editor.AskSave = [&] { return ++asked, int(QMessageBox::Cancel); };
    // The form has to be shown first, as isVisible below would otherwise be false whatever the
    // close button did.
    editor.show();
    editor.btnClose->click();
    EXPECT_TRUE(editor.isVisible());
    editor.AskSave = [&] { return ++asked, int(QMessageBox::No); };
    editor.acNewViewExecute();
    EXPECT_TRUE(fTarget->Settle());
    EXPECT_EQ(editor.cmbWeight->currentIndex(), 0);
    EXPECT_EQ(editor.cmbItalic->currentIndex(), 0);
    EXPECT_FALSE(editor.IsDirty());
    // Nothing has changed since the fields were cleared, so closing asks nothing and the count
    // stays at two: one Cancel and one No.
    editor.btnClose->click();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(asked, 2);

    // A closed new editor brings the view the font list showed before back.
    MakePanel();
    // Taken after the panel has shown its first view, so the one further named request can only
    // stem from closing the new editor.
    const int named = fTarget->Named;
    fPanel->RunModal = [](QDialog&) { return int(QDialog::Rejected); };
    fPanel->NewView();
    EXPECT_EQ(fTarget->Named, named + 1);
}

} // namespace

namespace {
// The first start: the service, busy with its first catalogue, lets the predefined list's reply come
// back empty (or not at all). The panel asks again as the statistics move on, and fills.
TEST_F(ViewsOnTheRealService, AnEmptyPredefinedListIsAskedForAgain) {
    MakePanel();
    const int predefined = fPanel->SysNode()->childCount();
    ASSERT_GT(predefined, 0);
    // takeChildren hands the items over to the caller, so they must be deleted here. The expected
    // count was taken beforehand.
    qDeleteAll(fPanel->SysNode()->takeChildren());
    // Lets 3.2 seconds pass with events served, so that the panel gets the chance to ask again by
    // itself; the test does not call Refresh.
    ServeUntil([] { return false; }, 3200);
    EXPECT_TRUE(ServeUntil([&] { return fPanel->SysNode()->childCount() == predefined; }, 30000))
        << fPanel->SysNode()->childCount();
}
} // namespace
