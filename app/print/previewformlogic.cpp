/*
 * Makes the preview window's decisions without touching a widget. Text from the page and zoom
 * boxes is trimmed, checked and returned as an optional number, and a key becomes a command. The
 * pager keeps the current page: PageOfCommand proposes a target without changing anything, and
 * GoToPage moves there and marks the page as not yet painted. The busy indicator is a small state
 * machine with one timer, moved on by SetLoaderAction and by the timer's ticks.
 */
#include "app/print/previewformlogic.h"

#include "foundation/strings.h"

#include <cmath>
#include <cstdio>

namespace app {

namespace {

// Decimal digits only, as a typed whole number; nothing for any other text or an overflow.
std::optional<int64_t> WholeNumber(const std::string& aText) {
    // Nine digits at most keep the value at 999999999 or below, so the callers can narrow it to
    // int32_t without loss. Leading zeros count as digits too.
    if (aText.empty() || aText.size() > 9) return std::nullopt;
    int64_t value = 0;
    for (char c : aText) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string PageBoxText(int32_t aPage, int32_t aTotal) {
    char text[48];
    std::snprintf(text, sizeof text, "%d of %d", aPage, aTotal);
    return text;
}

std::optional<int32_t> ParsePageBox(const std::string& aText, int32_t aTotal) {
    // With no pages aTotal is 0 and the range is empty, so even "1" is refused.
    const auto value = WholeNumber(foundation::Trim(aText));
    if (!value || *value < 1 || *value > aTotal) return std::nullopt;
    return int32_t(*value);
}

std::optional<int32_t> ParseZoom(const std::string& aText) {
    std::string text = foundation::Trim(aText);
    // Trimming again after the sign lets "125 %" give 125; a second sign stays in the text and is
    // refused.
    if (!text.empty() && text.back() == '%') text = foundation::Trim(text.substr(0, text.size() - 1));
    const auto value = WholeNumber(text);
    if (!value || *value < 1) return std::nullopt;
    return int32_t(*value);
}

int32_t ZoomOutFrom(int32_t aZoom) {
    // A positive zoom does not reach 0 here: 100 gives 80, while 1 gives 0.8, rounded back to 1.
    return int32_t(std::lround(aZoom * 0.8));
}
int32_t ZoomInFrom(int32_t aZoom) {
    return int32_t(std::lround(aZoom * 1.25));
}

TPreviewCommand PreviewKeyCommand(int aKey, Qt::KeyboardModifiers aModifiers) {
    const Qt::KeyboardModifiers mods = aModifiers & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        switch (aKey) {
        case Qt::Key_0:
            return TPreviewCommand::FitPage;
        case Qt::Key_Minus:
            return TPreviewCommand::ZoomOut;
        // The plus key shares its key with "=" on most layouts.
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            return TPreviewCommand::ZoomIn;
        case Qt::Key_Home:
            return TPreviewCommand::FirstPage;
        case Qt::Key_End:
            return TPreviewCommand::LastPage;
        default:
            // Other Ctrl keys go on to the switch below, which ignores modifiers, so Ctrl with
            // PageDown still gives NextPage.
            break;
        }
    }
    switch (aKey) {
    case Qt::Key_PageUp:
    case Qt::Key_Left:
    case Qt::Key_Comma:
        return TPreviewCommand::PreviousPage;
    case Qt::Key_PageDown:
    case Qt::Key_Right:
    case Qt::Key_Period:
        return TPreviewCommand::NextPage;
    case Qt::Key_Escape:
        return TPreviewCommand::Close;
    default:
        return TPreviewCommand::None;
    }
}

TPrintRange PrintRangeOf(TPrintRangeChoice aChoice, int32_t aFromPage, int32_t aToPage,
                         int32_t aCurrentPage) {
    switch (aChoice) {
    case TPrintRangeChoice::Selection:
        return {aCurrentPage, aCurrentPage};
    case TPrintRangeChoice::PageNums:
        return {aFromPage, aToPage};
    case TPrintRangeChoice::AllPages:
        break;
    }
    return {};
}

bool TPreviewPager::GoToPage(int32_t aPage) {
    if (aPage == FLogicalCurrentPage) return false;
    FLogicalCurrentPage = aPage;
    // Forgetting the painted page makes NeedsPaint true for a page above 0, until the new one is
    // painted.
    fPaintedPage = -1;
    return true;
}

std::optional<int32_t> TPreviewPager::PageOfCommand(TPreviewCommand aCommand) const {
    switch (aCommand) {
    case TPreviewCommand::FirstPage:
        if (LogicalTotalPages > 0) return 1;
        break;
    case TPreviewCommand::LastPage:
        if (LogicalTotalPages > 0) return LogicalTotalPages;
        break;
    case TPreviewCommand::PreviousPage:
        if (FLogicalCurrentPage > 1) return FLogicalCurrentPage - 1;
        break;
    case TPreviewCommand::NextPage:
        if (FLogicalCurrentPage < LogicalTotalPages) return FLogicalCurrentPage + 1;
        break;
    default:
        break;
    }
    return std::nullopt;
}

TPreviewControlStates TPreviewPager::ControlStates(bool aIdle, bool aPrinterAvailable, int32_t aZoom,
                                                   bool aFitWidth, bool aFitPage) const {
    TPreviewControlStates states;
    const bool pages = LogicalTotalPages > 0;
    states.First = states.Previous = pages && FLogicalCurrentPage > 1;
    states.Next = states.Last = pages && FLogicalCurrentPage < LogicalTotalPages;
    states.Print = states.PrintSettings = aIdle && aPrinterAvailable;
    states.FitWidth = aFitWidth;
    states.FitPage = aFitPage;
    states.ZoomText = std::to_string(aZoom) + "%";
    states.PageText = PageBoxText(FLogicalCurrentPage, LogicalTotalPages);
    return states;
}

void TLoaderIndicator::SetLoaderAction(TLoaderAction aAction) {
    // The state changes before the callback runs, so code called from OnVisible already reads the
    // new action. Asking for laLoaderPreHide while laLoaderPreShow is waiting makes the next tick
    // hide instead of show.
    fLoaderAction = aAction;
    switch (aAction) {
    case laLoaderPreShow:
        fTimer.Restart(400);
        break;
    case laLoaderShowing:
        if (OnVisible) OnVisible(true);
        break;
    case laLoaderPreHide:
        fTimer.Restart(100);
        break;
    case laLoaderHidden:
        if (OnVisible) OnVisible(false);
        break;
    }
}

void TLoaderIndicator::TimerTick() {
    // Stopping comes first: a callback that starts a new wait would otherwise lose it.
    fTimer.Stop();
    if (fLoaderAction == laLoaderPreShow)
        SetLoaderAction(laLoaderShowing);
    else if (fLoaderAction == laLoaderPreHide)
        SetLoaderAction(laLoaderHidden);
}

} // namespace app
