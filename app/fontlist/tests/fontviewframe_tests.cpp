// The font list panel with a fake view source and recorded operations: which replies rebuild or
// update the tree, the loading indicator's timing, the caption, the guards and batches of font
// operations, the export names and the file manager's argument.
#include "app/fontlist/fontviewframe.h"
#include "app/fontlist/fonttreemodel.h"
#include "app/fontlist/tests/fixtureview.h"
#include "app/fontlist/tests/qtapp.h"
#include "app/print/previewform.h"

#include "platform/fonts.h"

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace app;
using app::testing::TFont;

namespace {

// Records each request and answers none. A test takes the id from Requests and passes it to Reply,
// so it decides when an answer arrives and in what order.
class TFakeViews : public IFontViewSource {
public:
    struct TRequest {
        std::string Kind, Name;
        int32_t Id;
    };
    int32_t RequestActiveView(TViewGeneratorReadyCallBack) override { return Add("active", ""); }
    int32_t RequestNamedView(TViewGeneratorReadyCallBack, const std::string& aName) override {
        return Add("named", aName);
    }
    int32_t RequestGroupView(TViewGeneratorReadyCallBack, int32_t aGroupId, bool) override {
        // The group's number is kept as decimal text in Name, so requests of the four kinds fit
        // one record type.
        return Add("group", std::to_string(aGroupId));
    }
    int32_t CompileView(const std::string& aName, const std::string&, TViewGeneratorReadyCallBack) override {
        return Add("compile", aName);
    }
    // Cancels nothing, so a superseded request can still be answered by its id; the late reply in
    // the first test depends on that.
    void AbortRequests(const TViewGeneratorReadyCallBack&) override {}
    int32_t Add(const std::string& aKind, const std::string& aName) {
        // The counter is raised before use and shared by the four kinds, so the first id is 1 and
        // a larger id means a later request.
        Requests.push_back({aKind, aName, ++fNext});
        return fNext;
    }
    std::vector<TRequest> Requests;

private:
    int32_t fNext = 0;
};

// Builds fonts with ids 1 to aCount, each in a family of its own, so that every font can stand as
// a root of the tree. The first aType1 of them get the type that the panel counts as Type 1:
// Fonts(120, 2) leads to a question about 2 such fonts.
std::vector<TFont> Fonts(int aCount, int aType1 = 0) {
    std::vector<TFont> fonts;
    for (int i = 1; i <= aCount; ++i) {
        TFont font;
        font.Id = i;
        font.Family = i;
        // The offset keeps the numbers at four digits, so sorting by name agrees with sorting by
        // id: "Family 1002" comes before "Family 1010", while a plain "Family 2" would sort after
        // "Family 10".
        font.FamilyName = "Family " + std::to_string(1000 + i);
        font.Type = i <= aType1 ? 5 : 2;
        fonts.push_back(font);
    }
    return fonts;
}

// Answers a request as the view generator would: the reply owns the sets until it is accepted.
bool Reply(TFontViewFrame& aFrame, int32_t aId, const std::vector<TFont>& aFonts) {
    // The id ties the reply to one recorded request; the frame compares nothing else here to tell
    // a late answer from the current one, since the view name is left empty.
    TLettrixViewGeneratorReadyParms parms(nullptr, "", aId);
    const std::string data = app::testing::FontDataGrid(aFonts), info = app::testing::InfoRows(aFonts);
    parms.StaticSet()->DeSerialize(data.data(), data.size());
    parms.DynamicSet()->DeSerialize(info.data(), uint32_t(info.size()));
    bool accepted = false;
    aFrame.ViewReady(parms, accepted);
    if (accepted) { // the tree took them
        // release() gives up ownership without destroying the set. Letting the returned owner go
        // out of scope instead would delete data that the tree still reads. A refused reply skips
        // this, and its sets go away with parms.
        parms.TakeStaticSet().release();
        parms.TakeDynamicSet().release();
    }
    return accepted;
}

// One record per SendOperation call, so the size of fSent is the number of batches sent, whatever
// number of fonts each one holds.
struct TSent {
    TFontOperation Operation;
    foundation::TCardinalList Ids;
    std::vector<uint32_t> Groups;
};

// The frame's callbacks write into one shared fLog, which lets a test check the order between
// different callbacks, such as a flush before a send. A test steers the answers through fAgree,
// fPaths and fHavePaths.
class FontViewFrame : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is constructed, so this has to come
    // before Make.
    void SetUp() override { app::testing::EnsureApplication(); }
    // The context holds a pointer to fViews and callbacks that capture this fixture, so the frame
    // must be destroyed before the fixture is. The tests keep it in a local variable, which
    // ensures that.
    std::unique_ptr<TFontViewFrame> Make() {
        TFontViewContext context;
        context.Views = &fViews;
        context.SendOperation = [this](TFontOperation aOp, const foundation::TCardinalList& aIds,
                                       const std::vector<uint32_t>& aGroups) {
            // The operation is logged as its enum value: foInstallSmart appears as "send 1",
            // foUninstall as "send 4" and foIgnoreFromLX as "send 5".
            fLog.push_back("send " + std::to_string(int(aOp)));
            fSent.push_back({aOp, aIds, aGroups});
            return 1;
        };
        context.FlushFontCache = [this](const foundation::TCardinalList& aIds) {
            fLog.push_back("flush " + std::to_string(aIds.size()));
        };
        context.VerifyFontOperation = [this](int64_t aCount, TFontOperation aOp) {
            fLog.push_back("verify " + std::to_string(aCount));
            // The limit is exclusive and spares uninstalling: 5000 fonts pass on to fAgree, 5001
            // are refused whatever fAgree says. A refusal leaves two log entries, the count and
            // then the message.
            if (aCount > 5000 && aOp != service::foUninstall) {
                fLog.push_back("Cannot install more than 5000 fonts at once");
                return false;
            }
            return fAgree;
        };
        context.ConfirmAction = [this](const std::string& aSwitch, const std::string& aCaption,
                                       const std::string& aQuestion) {
            fLog.push_back(aSwitch + "|" + aCaption + "|" + aQuestion);
            // Shares fAgree with the verification above, so setting it to false declines whichever
            // of the two is asked first.
            return fAgree;
        };
        context.Launch = [this](const std::string& aArgument) {
            fLaunched.push_back(aArgument);
            return true;
        };
        // Tells two cases apart: true with an empty list means that no file locations are known,
        // false means that they could not be obtained. The panel has a different warning for each.
        context.SelectedFontPaths = [this](std::vector<std::string>& aPaths) {
            aPaths = fPaths;
            return fHavePaths;
        };
        context.ShowWarning = [this](const std::string& aText) { fLog.push_back("warning " + aText); };
        context.ShowError = [this](const std::string& aText) { fLog.push_back("error " + aText); };
        auto frame = std::make_unique<TFontViewFrame>(std::move(context));
        // Connected after construction, so a caption set by the constructor is not in fCaptions;
        // the caption test reads the initial one through PanelCaption().
        frame->OnCaption = [this](const std::string& aCaption) { fCaptions.push_back(aCaption); };
        return frame;
    }
    // Adds every node the walk reaches to the selection without clearing it first.
    void SelectAll(TFontViewFrame& aFrame) {
        TVirtualFontTreeView& tree = aFrame.Treeview();
        tree.WalkDisplayOrder([&](int32_t aNode) { tree.SetSelected(aNode, true); });
    }

    TFakeViews fViews;
    std::vector<std::string> fLog, fCaptions, fLaunched, fPaths;
    std::vector<TSent> fSent;
    bool fAgree = true;
    bool fHavePaths = true;
};

TEST_F(FontViewFrame, OnlyTheNewestRequestRebuildsTheTreeAndSelectsItsFirstFont) {
    auto frame = Make();
    frame->SetNamedView("Serif", "serif", false);
    frame->SetNamedView("Sans", "sans", false);
    ASSERT_EQ(fViews.Requests.size(), 2u);
    // The first reply arrives after the second request was sent: dropped.
    EXPECT_FALSE(Reply(*frame, fViews.Requests[0].Id, Fonts(3)));
    // The count is still zero, so the refused reply did not even fill the tree for a moment before
    // the current one came.
    EXPECT_EQ(frame->Treeview().FontCount(), 0u);
    EXPECT_TRUE(Reply(*frame, fViews.Requests[1].Id, Fonts(2)));
    EXPECT_EQ(frame->Treeview().FontCount(), 2u);
    int32_t selected = 0, valid = 0;
    bool family = false;
    frame->Treeview().GetSelectedFontCount(selected, valid, family);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(frame->Treeview().Node(frame->Treeview().FocusedNode()).Info->FontId, 1);

    // The same view again without force asks nothing; a forced refresh updates in place.
    frame->SetNamedView("Sans", "sans", false);
    EXPECT_EQ(fViews.Requests.size(), 2u);
    frame->Treeview().ClearSelection();
    // The second root is chosen on purpose. A rebuild would select the first font and also give a
    // count of 1, so only the check on this root shows that the refresh updated the tree in place.
    frame->Treeview().SetSelected(frame->Treeview().Roots()[1], true);
    frame->Refresh();
    ASSERT_EQ(fViews.Requests.size(), 3u);
    EXPECT_TRUE(Reply(*frame, fViews.Requests[2].Id, Fonts(2)));
    frame->Treeview().GetSelectedFontCount(selected, valid, family);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(frame->Treeview().Node(frame->Treeview().Roots()[1]).Selected, true) << "an update keeps selection";
}

// The waits keep well clear of the limits so that a slow machine does not change the result: 250
// ms is under the 400 ms delay and 550 ms is over it.
TEST_F(FontViewFrame, TheLoadingIndicatorShowsOnlyForRepliesSlowerThan400Ms) {
    auto frame = Make();
    frame->resize(600, 400);
    frame->show();
    frame->SetNamedView("Quick", "quick", false);
    QTest::qWait(250);
    Reply(*frame, fViews.Requests.back().Id, Fonts(1));
    // Together with the first wait this reaches about 650 ms, past the moment when the indicator
    // was due, so a timer left running by the reply would be noticed here.
    QTest::qWait(400);
    EXPECT_FALSE(frame->LoaderVisible());
    EXPECT_EQ(frame->LoaderAction(), laLoaderHidden);

    frame->SetNamedView("Slow", "slow", false);
    QTest::qWait(550);
    EXPECT_TRUE(frame->LoaderVisible());
    Reply(*frame, fViews.Requests.back().Id, Fonts(1));
    EXPECT_TRUE(frame->LoaderVisible()) << "hidden 100 ms after the reply";
    // Longer than the 100 ms for which the indicator outlasts the reply.
    QTest::qWait(250);
    EXPECT_FALSE(frame->LoaderVisible());
}

TEST_F(FontViewFrame, TheCaptionDoublesAmpersandsAndKeepsPercentSigns) {
    auto frame = Make();
    EXPECT_EQ(frame->PanelCaption(), "(No view selected)");
    frame->SetNamedView("A&B 50%", "ab", false);
    // Qt takes a single ampersand in a label as a shortcut mark, so it has to be doubled to be
    // seen. The suffix is "(loading...)" until the reply replaces it with the font count.
    EXPECT_EQ(fCaptions.back(), "View > A&&B 50% (loading...)");
    Reply(*frame, fViews.Requests.back().Id, Fonts(3));
    EXPECT_EQ(fCaptions.back(), "View > A&&B 50% (3)");
    TGroupViewData group;
    group.GroupId = 7;
    // A name that looks like a format directive must come through unchanged; used as a format
    // string it would swallow the count.
    frame->SetGroupView("%d fonts", group, false);
    Reply(*frame, fViews.Requests.back().Id, Fonts(2));
    EXPECT_EQ(fCaptions.back(), "Group > %d fonts (2)");
    frame->SetCompileView("Smart", "[fields]\r\n", "Bold", false);
    // The third argument comes last in the caption. Caption() has no suffix, although this request
    // is still unanswered.
    EXPECT_EQ(frame->Caption(), "Smart > Bold");
}

TEST_F(FontViewFrame, InstallingAskedFontsConfirmsType1AndSendsOneSmartBatch) {
    auto frame = Make();
    frame->SetNamedView("All", "all", false);
    Reply(*frame, fViews.Requests.back().Id, Fonts(120, 2));
    SelectAll(*frame);
    // The order is the limit check, then the Type 1 question, then one send. The question names
    // both numbers: 120 fonts in the caption and 2 Type 1 fonts in the text.
    frame->PerformSelectedFontsOperation(service::foInstall);
    ASSERT_EQ(fLog.size(), 3u);
    EXPECT_EQ(fLog[0], "verify 120");
    EXPECT_EQ(fLog[1], "activatelegacy|Confirm install 120 fonts|You are about to install 2 Type 1 fonts. This "
                       "font format is considered legacy, so if possible we recommend to use an alternative "
                       "OpenType font. Do you still want to continue?");
    EXPECT_EQ(fLog[2], "send 1");
    ASSERT_EQ(fSent.size(), 1u);
    // The panel was asked for foInstall but passes on foInstallSmart, so the operation sent can
    // differ from the one requested.
    EXPECT_EQ(fSent[0].Operation, service::foInstallSmart);
    EXPECT_EQ(fSent[0].Ids.size(), 120u);

    // Declined: nothing goes out.
    fLog.clear();
    fAgree = false;
    frame->PerformSelectedFontsOperation(service::foLoad);
    EXPECT_EQ(fSent.size(), 1u);
}

TEST_F(FontViewFrame, UninstallFlushesTheCacheFirstAndTooManyFontsAreRefused) {
    auto frame = Make();
    frame->SetNamedView("All", "all", false);
    Reply(*frame, fViews.Requests.back().Id, Fonts(3));
    SelectAll(*frame);
    frame->PerformSelectedFontsOperation(service::foUninstall);
    // The whole log is compared, so this also shows that fonts of the other type raise no Type 1
    // question.
    EXPECT_EQ(fLog, (std::vector<std::string>{"verify 3", "flush 3", "send 4"}));
    fLog.clear();
    frame->PerformSelectedFontsOperation(service::foIgnoreFromLX);
    EXPECT_EQ(fLog, (std::vector<std::string>{"verify 3", "send 5"})) << "no flush for ignoring";

    fLog.clear();
    // The same id 5001 times: the check looks at the count, and this is the smallest one refused.
    foundation::TCardinalList many(5001, 1);
    frame->PerformSelectedFontsOperationEx(service::foInstall, many);
    EXPECT_EQ(fLog.back(), "Cannot install more than 5000 fonts at once");
    // The two batches are the uninstall and the ignore from above; the refused install and the
    // empty list below add none.
    EXPECT_EQ(fSent.size(), 2u);
    frame->PerformSelectedFontsOperationEx(service::foInstall, {});
    EXPECT_EQ(fSent.size(), 2u);
}

TEST(FontExport, UnknownFontsWithEqualCleanedNamesGetNumbers) {
    const std::string folder = ::testing::TempDir() + "fontexport";
    // A Name.ttf left by an earlier run would turn the first expected name into Name1.ttf.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto exists = [](const std::string& aPath) { return std::filesystem::exists(aPath); };
    const std::string first = UniqueExportFileName(folder, " Name: ", ftOpenTypeTT, exists);
    EXPECT_EQ(first, folder + "/Name.ttf");
    // The file has to exist on disk, because the next call finds the clash through the exists
    // callback. "Name?" is cleaned to the same "Name" and so gets the number 1.
    std::ofstream(first) << "x";
    EXPECT_EQ(UniqueExportFileName(folder, "Name?", ftOpenTypeTT, exists), folder + "/Name1.ttf");
    // Nothing is left of this name after cleaning, so "file" takes its place.
    EXPECT_EQ(UniqueExportFileName(folder, "*?|", ftOpenTypeCFF, exists), folder + "/file.otf");
    EXPECT_EQ(UniqueExportFileName(folder, "x", ftPostScript, exists), folder + "/x.pfm");
    std::filesystem::remove_all(folder);
}

TEST_F(FontViewFrame, OpenContainingFolderHandsTheFileManagerOneArgument) {
    auto frame = Make();
    // Two selected fonts in one folder must lead to a single launch, and the space in the path is
    // passed on without quoting.
    fPaths = {"/data/my fonts/a b.ttf", "/data/my fonts/a b.ttf"};
    frame->OpenContainingFolder();
    EXPECT_EQ(fLaunched, std::vector<std::string>{"/data/my fonts"});

    // A PostScript pair opens the folder of its metrics file; a font of the fonts folder opens it.
    std::string fonts = platform::InstalledFontsFolder();
    while (fonts.size() > 1 && fonts.back() == '/') fonts.pop_back();
    // A pair comes as one string, the metrics file before the bar and the outline file after it.
    // The expected folder has no trailing slash, hence the trimming above.
    fPaths = {fonts + "/x.pfm|" + fonts + "/x.pfb"};
    frame->OpenContainingFolder();
    EXPECT_EQ(fLaunched.back(), fonts);

    fPaths.clear();
    frame->OpenContainingFolder();
    EXPECT_EQ(fLog.back(), "warning The font has no known file locations. If you wish to inspect the font file, "
                           "right click the font to export it.");
    fHavePaths = false;
    frame->OpenContainingFolder();
    EXPECT_EQ(fLog.back(), "warning Cannot locate folder information right now. Please try again.");
    // Neither warning was accompanied by a launch; the two counted are from the successful calls
    // above.
    EXPECT_EQ(fLaunched.size(), 2u);
}

TEST(FontViewPreviews, Base64IsWrittenIn76CharacterCrLfLinesAndReadBack) {
    std::vector<uint8_t> bytes(200);
    // The values wrap at 256, so the data is not a plain run: index 37 gives 259, stored as 3.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    const std::string text = Base64Lines(bytes);
    EXPECT_EQ(text.substr(76, 2), "\r\n");
    // The first break takes positions 76 and 77, the second line fills 78 to 153, and the next
    // break follows at 154.
    EXPECT_EQ(text.find("\r\n", 78), 154u);
    EXPECT_EQ(Base64Decode(text), bytes);
    // Two bytes give three characters and one padding sign, and a short text ends without a line
    // break.
    EXPECT_EQ(Base64Lines({'M', 'a'}), "TWE=");
}

TEST_F(FontViewFrame, ToolbarFollowsPreviewAndCategorySettings) {
    auto frame = Make();
    frame->ToggleFontPreview();
    EXPECT_TRUE(frame->ListAction("acPreviewToggle")->isChecked());
    EXPECT_FALSE(frame->PreviewSizeCombo()->isEnabled());
    frame->SetCategory(ckFoundry);
    EXPECT_TRUE(frame->ListAction("acCatFoundry")->isChecked());
    EXPECT_TRUE(frame->ListAction("acCatExpand")->isEnabled());
    frame->SetCategory(ckNone);
    EXPECT_FALSE(frame->ListAction("acCatFoundry")->isChecked());
    EXPECT_FALSE(frame->ListAction("acCatExpand")->isEnabled());
    frame->ApplyPreviewSize("");
    EXPECT_EQ(frame->Treeview().PreviewSize(), 14);
    frame->ApplyPreviewSize("36");
    EXPECT_EQ(frame->Treeview().PreviewSize(), 36);
}

// ---- printing

TEST_F(FontViewFrame, PrintingAnEmptyViewSaysSoAndAsksNothing) {
    auto frame = Make();
    int asked = 0;
    // Counts the call and returns false, the answer of a cancelled dialog, so nothing would be
    // printed even if the question were asked.
    frame->AskPrintOptions = [&](bool, TPrintOptions&, bool&) { return ++asked, false; };
    frame->ShowPrint();
    frame->ShowPrintPreview();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(fLog, std::vector<std::string>(2, "error No fonts available. Please select a view or group that "
                                                "contains fonts and try again."));
}

TEST_F(FontViewFrame, PrintPreviewShowsTheChosenFontsOnePerPage) {
    auto frame = Make();
    frame->SetNamedView("All", "all", false);
    Reply(*frame, fViews.Requests.back().Id, Fonts(4));
    TVirtualFontTreeView& tree = frame->Treeview();
    int selected = 0;
    tree.WalkDisplayOrder([&](int32_t aNode) {
        // Selects the first two nodes of the walk and leaves the rest, so that the selected and
        // the full page counts differ.
        if (selected < 2) tree.SetSelected(aNode, true), ++selected;
    });
    std::vector<bool> printFlags;
    bool includeAll = false;
    // Stands in for the options dialog: the choices go back through the references, and true means
    // carry on. includeAll is captured by reference, so changing it later affects the second
    // preview.
    frame->AskPrintOptions = [&](bool aPrint, TPrintOptions& aOptions, bool& aIncludeAllFonts) {
        printFlags.push_back(aPrint);
        aOptions = poFontInformation;
        aIncludeAllFonts = includeAll;
        return true;
    };
    // The preview is modal: look at it, then close it without printing.
    std::vector<std::string> shown;
    auto closeSoon = [&] {
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<TPreviewForm*>(QApplication::activeModalWidget());
            if (!preview) return;
            shown.push_back(preview->windowTitle().toStdString() + " " + preview->edPrintPreviewPages->text().toStdString());
            preview->reject();
        });
    };
    // Must be queued before the call, since ShowPrintPreview does not return while the dialog is
    // open. The zero timer fires in the dialog's own event loop, reads the title and page text,
    // and closes it.
    closeSoon();
    frame->ShowPrintPreview();
    includeAll = true;
    closeSoon();
    frame->ShowPrintPreview();
    EXPECT_EQ(printFlags, (std::vector<bool>{false, false}));
    // With one font per page, the two selected fonts give 2 pages, and including all fonts gives
    // 4.
    EXPECT_EQ(shown, (std::vector<std::string>{"Print Preview 1 of 2", "Print Preview 1 of 4"}));
    EXPECT_TRUE(fLog.empty());
}

} // namespace
