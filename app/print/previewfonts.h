// Page layouts: a list of fonts turned into logical pages, one drawn at a time onto the print
// preview component's canvas, for the preview window and for the print thread alike.
#pragma once

#include "app/fontlist/basicfontinfo.h"
#include "app/print/printoptions.h"
#include "app/print/printpreview.h"
#include "fontengine/charmap/fontcharactermappings.h"

#include <QDateTime>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

class TLettrixFontGrabber;
class TLettrixSettings;
class TFontGrabInfo;
class TPreviewFonts;

// Sender and the new number of pages.
using TNotifyNumberOfPagesEvent = std::function<void(TPreviewFonts*, int)>;

class TPreviewFonts {
public:
    // The font list stays the caller's. A null grabber gives no font data (nothing painted); null
    // settings keep the print records as they stand.
    TPreviewFonts(TBasicFontList& aFonts, TPrintPreview& aPrintPreview, TLettrixFontGrabber* aGrabber,
                  TLettrixSettings* aSettings);
    virtual ~TPreviewFonts();
    TPreviewFonts(const TPreviewFonts&) = delete;
    TPreviewFonts& operator=(const TPreviewFonts&) = delete;

    // The content rectangle in the component's units: its page less the margins.
    void SetPageBounds(const QRect& aBounds) { fPageBounds = aBounds; }
    QRect PageBounds() const { return fPageBounds; }
    // Splits the fonts into pages for the current bounds. When the bounds leave no room for one
    // entry, the layout has no pages and NoRoomMessage says why.
    virtual void CalculateNumberOfPages() = 0;
    int NumberOfPages() { return GetNumberOfPages(); }
    std::string PageTitle() { return GetPageTitle(); }
    bool CalculationCompleted() const { return fCalculationCompleted.load(); }
    // Empty unless the content area is too small for the layout.
    std::string NoRoomMessage() const;

    // Asks the grabber for the fonts of page aPage, then of its neighbours.
    virtual void InitPage(int aPage);
    // Every font of the page has its data.
    virtual bool PageInitialized(int aPage);
    // Draws page aPage onto the component's canvas, prepared by the caller.
    virtual void PaintPage(int aPage) = 0;
    virtual void Finalize() {}

    TNotifyNumberOfPagesEvent OnNumberOfPagesChange;

    TBasicFontList& Fonts() { return fFonts; }
    TPrintPreview& PrintPreview() { return fPrintPreview; }

    // Header and footer placeholders of page aPage, replaced regardless of letter case.
    std::string ExpandHeaderFooter(const std::string& aText, int aPage);

protected:
    virtual std::string GetPageTitle() = 0;
    virtual int GetNumberOfPages() = 0;
    virtual void GetFontsOfPage(int aPage, std::vector<const TBasicFontInfo*>& aList) = 0;

    // Grab information that is there and available; null otherwise.
    TFontGrabInfo* AvailableGrabInfo(int32_t aFontId);
    // The same for a font about to be painted; a missing font is logged.
    TFontGrabInfo* PaintableGrabInfo(int32_t aFontId);
    void SetNoRoom(bool aNoRoom);

    // Drawing pieces shared by the layouts; aBounds is the content rectangle, moved as they go.
    QPainter& Canvas();
    void CanvasStart();
    void PaintHeader(int aPage) { PaintHeaderOrFooter(aPage, true); }
    void PaintFooter(int aPage) { PaintHeaderOrFooter(aPage, false); }
    void PaintHeaderOrFooter(int aPage, bool aHeader);
    void PaintTitleBand(QRect& aBounds, const std::string& aFullName);
    int X(double aHundredthsMm) const;
    int Y(double aHundredthsMm) const;
    int PointsY(double aPoints) const;

    TBasicFontList& fFonts;
    TPrintPreview& fPrintPreview;
    TLettrixFontGrabber* fGrabber;
    fontengine::TFontCharacterMappings TheFontCharacterMappings;
    QRect fPageBounds;
    QDateTime fCurrentDateTime;
    std::atomic<bool> fCalculationCompleted{false};
    TPrintOptionsHeadersAndFooters fHeadersAndFooters;
    TPrintOptionsCharacterGrid fCharacterGrid;

private:
    std::atomic<bool> fNoRoom{false};
};

} // namespace app
