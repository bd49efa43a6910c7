// Support for the printing tests: one offscreen application, the calling thread as the main
// thread, and a page layout whose pages, titles and font readiness a test controls.
#pragma once

#include "app/print/previewfonts.h"
#include "app/print/printfonts.h"
#include "app/ui/tests/widgettestapp.h"
#include "foundation/mainthread.h"
#include "platform/sync.h"

#include <QApplication>
#include <QPainter>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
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

// The value of aField ("Pages", "Title") in pdfinfo's report on aFile; empty when it has none.
inline std::string PdfInfo(const std::string& aFile, const std::string& aField) {
    std::string report = "\n";
    if (FILE* pipe = popen(("pdfinfo '" + aFile + "' 2>/dev/null").c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (fgets(buffer.data(), int(buffer.size()), pipe)) report += buffer.data();
        pclose(pipe);
    }
    const size_t at = report.find("\n" + aField + ":");
    if (at == std::string::npos) return {};
    const size_t value = report.find_first_not_of(' ', at + aField.size() + 2);
    return report.substr(value, report.find('\n', value) - value);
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
        // A font of this thread, as the real layouts choose: the painter's default font shares
        // the main thread's, and a font engine resolved across threads is freed under the other.
        Canvas().setFont(ArialFont(12));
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
