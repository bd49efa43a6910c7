// Support for the printing tests: one offscreen application, the calling thread as the main
// thread, and a page layout whose pages, titles and font readiness a test controls.
#pragma once

#include "app/print/previewfonts.h"
#include "app/ui/tests/widgettestapp.h"
#include "foundation/mainthread.h"
#include "platform/sync.h"

#include <QApplication>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace app::printtesting {

// The folder's one widget application, with the calling thread as the main thread.
inline QApplication& PrintTestApp() {
    QApplication& application = WidgetTestApp();
    foundation::TMainThread::SetId(platform::CurrentThreadId());
    return application;
}

// Serves synchronised calls and Qt's events until aDone holds or the time is up.
inline bool Serve(const std::function<bool()>& aDone, int aTimeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        if (!foundation::TMainThread::CheckSynchronize())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A layout of aPages pages, one line of text each; pages are ready unless held back.
class TFakeLayout : public TPreviewFonts {
public:
    TFakeLayout(TBasicFontList& aFonts, TPrintPreview& aPreview, int aPages, bool aCompleted = true)
        : TPreviewFonts(aFonts, aPreview, nullptr, nullptr), fPages(aPages) {
        fCalculationCompleted = aCompleted;
    }
    void CalculateNumberOfPages() override {
        if (PagesFor) fPages = PagesFor(PageBounds());
        fCalculationCompleted = true;
    }
    void InitPage(int aPage) override {
        std::lock_guard<std::mutex> lock(fLock);
        Initialized.push_back(aPage);
    }
    bool PageInitialized(int aPage) override { return aPage != HeldPage.load(); }
    void PaintPage(int aPage) override {
        if (aPage == FailingPage) throw std::runtime_error("no ink");
        {
            std::lock_guard<std::mutex> lock(fLock);
            Painted.push_back(aPage);
        }
        Canvas().drawText(PageBounds(), Qt::AlignCenter, QString("Page %1").arg(aPage));
    }
    std::vector<int> PaintedPages() {
        std::lock_guard<std::mutex> lock(fLock);
        return Painted;
    }
    void Complete() { fCalculationCompleted = true; }

    // The page count for the content rectangle, when it depends on it.
    std::function<int(const QRect&)> PagesFor;
    std::atomic<int> HeldPage{0};
    int FailingPage = 0;
    std::vector<int> Initialized;

protected:
    std::string GetPageTitle() override { return "Test Title"; }
    int GetNumberOfPages() override { return fPages; }
    void GetFontsOfPage(int, std::vector<const TBasicFontInfo*>&) override {}

private:
    int fPages;
    std::mutex fLock;
    std::vector<int> Painted;
};

} // namespace app::printtesting
