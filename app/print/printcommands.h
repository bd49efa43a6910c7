// The font list's print commands: the Print Options dialog, then printing at once or the print
// preview, and printing under the Print Progress window.
#pragma once

#include "app/fontlist/basicfontinfo.h"
#include "app/print/printoptions.h"

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace app {

class TLettrixFontGrabber;
class TLettrixSettings;
class TPreviewFonts;
class TPrintPreview;

struct TPrintCommandContext {
    QWidget* Owner = nullptr;
    TLettrixFontGrabber* FontGrabber = nullptr;
    TLettrixSettings* Settings = nullptr;
    // The fonts of the view (aAll) or the selected ones, catalogue fonts only, optionally sorted by
    // family name.
    std::function<void(TBasicFontList& aList, bool aAll, bool aSort)> GetFonts;
    // Nodes selected in the font list.
    int32_t SelectedNodes = 0;
    std::function<void(const std::string& aText)> ShowError;
    // The Print Options dialog: the layout and whether all fonts of the view are printed; false
    // when cancelled. Unset, the program's dialog asks.
    std::function<bool(bool aPrint, TPrintOptions& aOptions, bool& aIncludeAllFonts)> AskPrintOptions;
};

// The Print Options dialog, then printing (aPrint) or the preview.
void ShowPrintDialog(const TPrintCommandContext& aContext, bool aPrint);
// Prints under the Print Progress window, shown modally.
void StartPrinting(const TPrintCommandContext& aContext, TPrintPreview* aPrintPreview,
                   TPreviewFonts* aPreviewFonts, int32_t aPrintPageStart, int32_t aPrintPageEnd,
                   int32_t aCopies, bool aCollate);

} // namespace app
