#include "app/preview/panels/previewpanels.h"

#include "app/client/client.h"
#include "app/preview/panels/sampleframe.h"
#include "app/ui/main.h"
#include "app/ui/shared.h"

#include <QAction>
#include <QDockWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// The dock's frame keeps the design size; the panel fills it.
void Place(TMainFormLettrix& aWindow, const char* aDock, QWidget* aPanel) {
    QDockWidget* dock = aWindow.Panel(aDock);
    if (!dock || !dock->widget()) return;
    QWidget* frame = dock->widget();
    auto* layout = frame->layout() ? frame->layout() : new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    aPanel->setParent(frame);
    layout->addWidget(aPanel);
}

} // namespace

TPreviewPanels::TPreviewPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient)
    : fWindow(aWindow), fClient(aClient) {
    TSharedModule& shared = aWindow.Shared();
    Sample = new TSampleFrame(&aClient.Settings(), &aClient.SelectedFontHandler(), &shared);
    Place(aWindow, "dpSample", Sample);
    Sample->Loaded();
    // The main window's Reset Font Sizes and theme changes reach the sample panel too.
    if (QAction* reset = shared.Action("acResetFontSizes"))
        QObject::connect(reset, &QAction::triggered, Sample, [sample = Sample] { sample->ResetFontSize(); });
    fStyleChanged = shared.OnStyleChanged;
    shared.OnStyleChanged = [styleChanged = fStyleChanged, sample = Sample](int aTheme) {
        if (styleChanged) styleChanged(aTheme);
        sample->StyleChanged();
    };
}

TPreviewPanels::~TPreviewPanels() { Stop(); }

void TPreviewPanels::Stop() {
    if (fStopped) return;
    fStopped = true;
    if (Sample) {
        Sample->Stop();
        fWindow.Shared().OnStyleChanged = fStyleChanged;
    }
}

} // namespace app
