// What the print preview window decides, apart from its widgets: which page to show, what the page
// and zoom boxes accept, which commands a key gives, which controls are enabled, the page range a
// print dialog asks for, and the busy indicator's timing.
#pragma once

#include "app/fontlist/loaderaction.h"

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace app {

// "%d of %d".
std::string PageBoxText(int32_t aPage, int32_t aTotal);
// A number from 1 to aTotal typed into the page box; anything else is refused.
std::optional<int32_t> ParsePageBox(const std::string& aText, int32_t aTotal);
// A positive number, with or without a trailing "%", typed into the zoom box.
std::optional<int32_t> ParseZoom(const std::string& aText);
// Ctrl with minus and plus: the zoom times 0.8 and 1.25, rounded.
int32_t ZoomOutFrom(int32_t aZoom);
int32_t ZoomInFrom(int32_t aZoom);

enum class TPreviewCommand {
    None,
    FitPage,
    ZoomOut,
    ZoomIn,
    FirstPage,
    LastPage,
    PreviousPage,
    NextPage,
    Close
};
// The command of a key of the preview window; Ctrl means Ctrl alone (keypad keys allowed).
TPreviewCommand PreviewKeyCommand(int aKey, Qt::KeyboardModifiers aModifiers);

// What the print dialog's range choice gives: first and last logical page, -1 and -1 for all.
enum class TPrintRangeChoice { AllPages, Selection, PageNums };
struct TPrintRange {
    int32_t PrintPageStart = -1;
    int32_t PrintPageEnd = -1;
};
TPrintRange PrintRangeOf(TPrintRangeChoice aChoice, int32_t aFromPage, int32_t aToPage, int32_t aCurrentPage);

struct TPreviewControlStates {
    bool First = false, Previous = false, Next = false, Last = false;
    bool Print = false, PrintSettings = false;
    bool FitWidth = false, FitPage = false;
    std::string ZoomText;
    std::string PageText;
};

// The logical pages: the window keeps them itself and paints the one shown into the component.
class TPreviewPager {
public:
    int32_t LogicalTotalPages = 0;
    // The logical page last painted into the component; -1 after a page change.
    int32_t fPaintedPage = -1;

    int32_t LogicalCurrentPage() const { return FLogicalCurrentPage; }
    // False when aPage is the page already shown.
    bool GoToPage(int32_t aPage);
    // The page after the bounds changed: 1 when there is a page, else 0.
    int32_t FirstPageOrNone() const { return LogicalTotalPages > 0 ? 1 : 0; }
    // Whether a page is due for painting.
    bool NeedsPaint() const { return FLogicalCurrentPage > 0 && FLogicalCurrentPage != fPaintedPage; }
    std::optional<int32_t> PageOfCommand(TPreviewCommand aCommand) const;

    TPreviewControlStates ControlStates(bool aIdle, bool aPrinterInstalled, int32_t aZoom, bool aFitWidth,
                                        bool aFitPage) const;

private:
    int32_t FLogicalCurrentPage = 0;
};

// The busy indicator: shown when a page takes more than 400 ms, hidden 100 ms after it is painted.
class ILoaderTimer {
public:
    virtual ~ILoaderTimer() = default;
    virtual void Restart(uint32_t aMilliseconds) = 0;
    virtual void Stop() = 0;
};

class TLoaderIndicator {
public:
    explicit TLoaderIndicator(ILoaderTimer& aTimer) : fTimer(aTimer) {}
    void SetLoaderAction(TLoaderAction aAction);
    // The timer stops itself on every tick.
    void TimerTick();
    TLoaderAction LoaderAction() const { return fLoaderAction; }
    // Shows the panel and starts its animation, or hides it and stops the animation.
    std::function<void(bool aVisible)> OnVisible;

private:
    ILoaderTimer& fTimer;
    TLoaderAction fLoaderAction = laLoaderHidden;
};

} // namespace app
