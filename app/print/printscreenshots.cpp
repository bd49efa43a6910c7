/*
 * Photographs the print preview and the print progress window for the macro handed in. The preview
 * works on a short list of copied fonts, and the function runs main-thread calls and Qt events
 * itself until the first page is painted or a time limit ends the wait. The progress window
 * follows with fixed example values.
 */
#include "app/print/printscreenshots.h"

#include "app/print/previewfonts.h"
#include "app/print/previewform.h"
#include "app/print/printprogress.h"
#include "app/ui/screenshotmacro.h"
#include "foundation/mainthread.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <chrono>

namespace app {

namespace {

// Up to ten rounds of 20 ms let paint events, and the events these post in turn, run before a
// picture is taken.
void Settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

void ShootPrintForms(TScreenshotMacro& aMacro, const TBasicFontList& aFonts, TLettrixFontGrabber& aGrabber,
                     TLettrixSettings& aSettings, QWidget* aOwner) {
    // Declared before preview, which keeps its address, so the copies outlive the window.
    TBasicFontList fonts;
    for (const auto& font : aFonts) {
        fonts.push_back(std::make_unique<TBasicFontInfo>(*font));
        if (fonts.size() == 3) break;
    }
    if (fonts.empty()) return;
    TPreviewForm preview(aOwner, &aGrabber, &aSettings);
    preview.FontList = &fonts;
    preview.PrintOptions = poFontInformation;
    preview.Initialize();
    preview.resize(820, 760);
    preview.show();
    // The page is painted once its fonts have arrived through the main thread's calls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The picture is taken after the deadline too, with whatever the window shows by then.
    while (preview.PaintedPage() != 1 && std::chrono::steady_clock::now() < deadline) {
        foundation::TMainThread::CheckSynchronize();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    Settle();
    aMacro.TakeScreenshot(&preview, "Lettrix_031_PrintPreview");
    preview.Finalize();

    TPrintProgressForm progress(aOwner, &aSettings);
    progress.lblAction->setText("Printed 2 out of 3 pages");
    progress.ProgressBar1->setValue(66);
    progress.show();
    Settle();
    aMacro.TakeScreenshot(&progress, "Lettrix_032_PrintProgress");
}

} // namespace app
