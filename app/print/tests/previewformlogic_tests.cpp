/*
 * Checks the preview window's logic without opening a window: reading and writing the page and
 * zoom boxes, turning keys into commands, the pager's state, print ranges and the timing of the
 * loading panel. The parsing and key tests are tables run through one loop, with the input
 * streamed into the failure message. The pager tests about navigation and painting take one pager
 * through successive states, so their steps depend on their order. The loader test ticks a fake
 * timer by hand, so no real time passes.
 */
#include "app/print/previewformlogic.h"

#include <gtest/gtest.h>

#include <vector>

namespace app {
namespace {

TEST(PreviewPageBox, AcceptsOnlyAPageThatExists) {
    // Each row holds the typed text, the page total and the expected page, with nullopt for
    // refused text. A number out of range is refused, not clamped: 30 with 25 pages gives nothing.
    // The box's own wording, "3 of 25", is refused as well.
    struct {
        const char* Text;
        int32_t Total;
        std::optional<int32_t> Page;
    } cases[] = {
        {"1", 25, 1},
        {"25", 25, 25},
        {" 7 ", 25, 7},
        {"30", 25, std::nullopt},
        {"0", 25, std::nullopt},
        {"-3", 25, std::nullopt},
        {"abc", 25, std::nullopt},
        {"", 25, std::nullopt},
        {"3 of 25", 25, std::nullopt},
        {"1", 0, std::nullopt},
        {"99999999999999", 25, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePageBox(c.Text, c.Total), c.Page) << c.Text;
    EXPECT_EQ(PageBoxText(1, 25), "1 of 25");
    // Without pages the box shows page 0, a number that ParsePageBox does not accept as input.
    EXPECT_EQ(PageBoxText(0, 0), "0 of 0");
}

TEST(PreviewZoomBox, TakesANumberWithOrWithoutPercentSign) {
    struct {
        const char* Text;
        std::optional<int32_t> Zoom;
    } cases[] = {{"150%", 150},       {"150", 150},       {" 75 % ", 75},      {"abc", std::nullopt},
                 {"%", std::nullopt}, {"", std::nullopt}, {"0", std::nullopt}, {"1.5", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseZoom(c.Text), c.Zoom) << c.Text;
    // A step is a factor of 1.25: 100 / 1.25 = 80 and 100 * 1.25 = 125. The results are whole
    // percentages, so 33 gives 41 and 26.
    EXPECT_EQ(ZoomOutFrom(100), 80);
    EXPECT_EQ(ZoomInFrom(100), 125);
    EXPECT_EQ(ZoomInFrom(33), 41);  // 41.25
    EXPECT_EQ(ZoomOutFrom(33), 26); // 26.4
}

TEST(PreviewKeys, CtrlMeansCtrlAlone) {
    using C = TPreviewCommand;
    // The keypad modifier beside Ctrl is ignored, because the keypad's own plus and minus keys
    // carry it, while Shift with 0 or Alt with plus cancels the command. End needs Ctrl, whereas
    // the keys that turn a single page work without a modifier.
    struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        C Command;
    } cases[] = {
        {Qt::Key_0, Qt::ControlModifier, C::FitPage},
        {Qt::Key_0, Qt::ControlModifier | Qt::ShiftModifier, C::None},
        {Qt::Key_Minus, Qt::ControlModifier, C::ZoomOut},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, C::ZoomOut},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, C::ZoomIn},
        {Qt::Key_Equal, Qt::ControlModifier, C::ZoomIn},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::AltModifier, C::None},
        {Qt::Key_Home, Qt::ControlModifier, C::FirstPage},
        {Qt::Key_End, Qt::ControlModifier, C::LastPage},
        {Qt::Key_End, Qt::NoModifier, C::None},
        {Qt::Key_PageUp, Qt::NoModifier, C::PreviousPage},
        {Qt::Key_Left, Qt::NoModifier, C::PreviousPage},
        {Qt::Key_Comma, Qt::NoModifier, C::PreviousPage},
        {Qt::Key_PageDown, Qt::NoModifier, C::NextPage},
        {Qt::Key_Right, Qt::NoModifier, C::NextPage},
        {Qt::Key_Period, Qt::NoModifier, C::NextPage},
        {Qt::Key_Escape, Qt::NoModifier, C::Close},
        {Qt::Key_A, Qt::ControlModifier, C::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewKeyCommand(c.Key, c.Mods), c.Command) << c.Key;
}

TEST(PreviewPager, NavigationEnablesOnlyWhatLeadsToAPage) {
    TPreviewPager pager;
    // The arguments are, in order: idle, printer present, zoom percentage, fit width and fit page.
    auto states = pager.ControlStates(true, true, 100, false, true);
    EXPECT_EQ(states.PageText, "0 of 0");
    EXPECT_FALSE(states.First || states.Previous || states.Next || states.Last);
    // An empty optional means that the command leads to no page, in step with the disabled button.
    EXPECT_FALSE(pager.PageOfCommand(TPreviewCommand::FirstPage));

    // Setting the total alone selects no page; GoToPage has to follow, and it returns true because
    // the page changes.
    pager.LogicalTotalPages = 25;
    ASSERT_TRUE(pager.GoToPage(pager.FirstPageOrNone()));
    states = pager.ControlStates(true, true, 100, false, true);
    EXPECT_EQ(states.PageText, "1 of 25");
    EXPECT_FALSE(states.First || states.Previous);
    EXPECT_TRUE(states.Next && states.Last);
    EXPECT_FALSE(pager.PageOfCommand(TPreviewCommand::PreviousPage));
    EXPECT_EQ(pager.PageOfCommand(TPreviewCommand::NextPage), 2);

    // Dereferencing is valid here because page 1 of 25 still has a last page to go to.
    pager.GoToPage(*pager.PageOfCommand(TPreviewCommand::LastPage));
    states = pager.ControlStates(true, true, 100, false, true);
    EXPECT_EQ(states.PageText, "25 of 25");
    EXPECT_TRUE(states.First && states.Previous);
    EXPECT_FALSE(states.Next || states.Last);
    EXPECT_FALSE(pager.PageOfCommand(TPreviewCommand::NextPage));
    EXPECT_EQ(pager.PageOfCommand(TPreviewCommand::PreviousPage), 24);
}

TEST(PreviewPager, APageIsPaintedOnceUntilThePageChanges) {
    TPreviewPager pager;
    EXPECT_FALSE(pager.NeedsPaint());
    pager.LogicalTotalPages = 3;
    pager.GoToPage(1);
    EXPECT_TRUE(pager.NeedsPaint());
    // The test plays the painter's part and records page 1 as painted.
    pager.fPaintedPage = 1;
    EXPECT_FALSE(pager.NeedsPaint());
    EXPECT_FALSE(pager.GoToPage(1)); // the same page keeps its painting
    EXPECT_FALSE(pager.NeedsPaint());
    EXPECT_TRUE(pager.GoToPage(2));
    // -1 means that no page is painted. Moving to page 2 drops the record of page 1, which makes
    // NeedsPaint true again.
    EXPECT_EQ(pager.fPaintedPage, -1);
    EXPECT_TRUE(pager.NeedsPaint());
}

TEST(PreviewPager, PrintAndSettingsNeedAnIdleComponentAndAPrinter) {
    TPreviewPager pager;
    // Of the four combinations, just idle with a printer enables the two buttons; the fit flags
    // and the zoom text do not depend on them.
    for (bool idle : {false, true})
        for (bool printer : {false, true}) {
            const auto states = pager.ControlStates(idle, printer, 75, true, false);
            EXPECT_EQ(states.Print, idle && printer);
            EXPECT_EQ(states.PrintSettings, idle && printer);
            EXPECT_TRUE(states.FitWidth);
            EXPECT_FALSE(states.FitPage);
            EXPECT_EQ(states.ZoomText, "75%");
        }
}

TEST(PreviewPrintRange, FollowsTheDialogsChoice) {
    // After the choice come the dialog's first and last page and then the current page. All pages
    // gives -1 at both ends, a selection means the current page (3 to 3), and page numbers keep 2
    // to 4.
    auto range = PrintRangeOf(TPrintRangeChoice::AllPages, 2, 4, 3);
    EXPECT_EQ(range.PrintPageStart, -1);
    EXPECT_EQ(range.PrintPageEnd, -1);
    range = PrintRangeOf(TPrintRangeChoice::Selection, 2, 4, 3);
    EXPECT_EQ(range.PrintPageStart, 3);
    EXPECT_EQ(range.PrintPageEnd, 3);
    range = PrintRangeOf(TPrintRangeChoice::PageNums, 2, 4, 3);
    EXPECT_EQ(range.PrintPageStart, 2);
    EXPECT_EQ(range.PrintPageEnd, 4);
}

// Records the interval asked for and never fires by itself, so the test decides when a tick comes.
class TFakeLoaderTimer : public ILoaderTimer {
public:
    void Restart(uint32_t aMilliseconds) override { Interval = aMilliseconds; }
    void Stop() override { Interval = 0; }
    uint32_t Interval = 0; // 0: stopped
};

TEST(PreviewLoader, ShowsOnlyForSlowPagesAndHidesShortlyAfter) {
    TFakeLoaderTimer timer;
    // The loader keeps using the timer it is given, so the timer is declared first and outlives
    // it.
    TLoaderIndicator loader(timer);
    std::vector<bool> shown;
    loader.OnVisible = [&](bool aVisible) { shown.push_back(aVisible); };
    EXPECT_EQ(loader.LoaderAction(), laLoaderHidden);

    // A page painted before the 400 ms are up never shows the panel.
    loader.SetLoaderAction(laLoaderPreShow);
    EXPECT_EQ(timer.Interval, 400u);
    loader.SetLoaderAction(laLoaderPreHide);
    EXPECT_EQ(timer.Interval, 100u);
    loader.TimerTick();
    EXPECT_EQ(loader.LoaderAction(), laLoaderHidden);
    EXPECT_EQ(timer.Interval, 0u);
    // Hiding is reported once even though the panel was never shown, so a handler must accept
    // false without a true before it.
    EXPECT_EQ(shown, std::vector<bool>{false});

    // A slow page shows it after 400 ms; it hides 100 ms after painting.
    shown.clear();
    loader.SetLoaderAction(laLoaderPreShow);
    loader.TimerTick();
    EXPECT_EQ(loader.LoaderAction(), laLoaderShowing);
    EXPECT_EQ(timer.Interval, 0u);
    loader.SetLoaderAction(laLoaderPreHide);
    loader.TimerTick();
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));

    // A stale tick changes nothing.
    shown.clear();
    loader.TimerTick();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(loader.LoaderAction(), laLoaderHidden);
}

} // namespace
} // namespace app
