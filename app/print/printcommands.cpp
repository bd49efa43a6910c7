/*
 * Runs a print command from first check to finished job: it makes sure the view holds fonts, asks
 * for the layout, fetches the fonts to print, and lets a TPreviewForm build the pages. That form
 * owns both the print canvas and the page layout, so printing borrows them through raw pointers
 * while the form stays alive on the stack. Direct printing and printing from the preview end in
 * the same StartPrinting call and differ only in where the page range, copies and collation come
 * from.
 */
#include "app/print/printcommands.h"

#include "app/print/previewfonts.h"
#include "app/print/previewform.h"
#include "app/print/printprogress.h"
#include "app/print/printsettings.h"

namespace app {

namespace {

const char* const kNoFonts =
    "No fonts available. Please select a view or group that contains fonts and try again.";

// The two output parameters are written only after the dialog is accepted, so a cancelled dialog
// leaves the caller's values alone. Finalize runs before the choices are read.
bool AskWithDialog(const TPrintCommandContext& aContext, bool aPrint, TPrintOptions& aOptions,
                   bool& aIncludeAllFonts) {
    TPrintSettingsForm dialog(aContext.Settings, aContext.Owner);
    dialog.Initialize();
    dialog.SetSelectedCount(aContext.SelectedNodes);
    dialog.SetOkCaption(aPrint ? "Print" : "Preview...");
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.Finalize();
    aOptions = dialog.PrintOptions();
    aIncludeAllFonts = dialog.IncludeAllFonts();
    return true;
}

} // namespace

void ShowPrintDialog(const TPrintCommandContext& aContext, bool aPrint) {
    {
        // This list only answers whether the view has fonts at all, so it asks for every font,
        // unsorted, and is dropped before a dialog opens. An unset GetFonts leaves it empty, and
        // the early return then keeps the unguarded GetFonts call further down from being reached.
        TBasicFontList view;
        if (aContext.GetFonts) aContext.GetFonts(view, true, false);
        if (view.empty()) {
            if (aContext.ShowError) aContext.ShowError(kNoFonts);
            return;
        }
    }
    TPrintOptions options = poFontInformation;
    bool includeAll = true;
    const bool agreed = aContext.AskPrintOptions ? aContext.AskPrintOptions(aPrint, options, includeAll)
                                                 : AskWithDialog(aContext, aPrint, options, includeAll);
    if (!agreed) return;
    // Declared before the preview form, which keeps a pointer to it: locals are destroyed in
    // reverse order, so the list outlives the form.
    TBasicFontList fonts;
    aContext.GetFonts(fonts, includeAll, true);
    TPreviewForm preview(aContext.Owner, aContext.FontGrabber, aContext.Settings);
    preview.FontList = &fonts;
    preview.PrintOptions = options;
    preview.Initialize();
    if (aPrint) {
        // The form is never shown on this path, yet Initialize and Finalize still bracket it, and
        // fixed values replace the page range and copies a user would pick.
        preview.Finalize();
        StartPrinting(aContext, &preview.PrintPreview, preview.ThePreviewFonts.get(), -1, -1, 1, false);
    } else if (preview.exec() == QDialog::Accepted) {
        preview.Finalize();
        StartPrinting(aContext, &preview.PrintPreview, preview.ThePreviewFonts.get(), preview.PrintPageStart,
                      preview.PrintPageEnd, preview.Copies, preview.Collate);
    } else {
        preview.Finalize();
    }
}

void StartPrinting(const TPrintCommandContext& aContext, TPrintPreview* aPrintPreview,
                   TPreviewFonts* aPreviewFonts, int32_t aPrintPageStart, int32_t aPrintPageEnd,
                   int32_t aCopies, bool aCollate) {
    // A preview that produced no layout ends here quietly, before a progress window appears.
    if (!aPrintPreview || !aPreviewFonts) return;
    TPrintProgressForm progress(aContext.Owner, aContext.Settings);
    progress.PrintPreview = aPrintPreview;
    progress.PreviewFonts = aPreviewFonts;
    progress.PrintPageStart = aPrintPageStart;
    progress.PrintPageEnd = aPrintPageEnd;
    progress.Copies = aCopies;
    progress.Collate = aCollate;
    progress.FontGrabber = aContext.FontGrabber;
    progress.Initialize();
    // exec blocks until the window closes, which keeps the borrowed canvas and layout pointers
    // valid for the whole job.
    progress.exec();
    progress.Finalize();
}

} // namespace app
