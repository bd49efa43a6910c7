#include "app/preview/panels/previewpanels.h"

#include "app/client/client.h"
#include "app/preview/panels/sampleframe.h"
#include "app/ui/main.h"
#include "app/ui/organisingpanels.h"
#include "app/ui/shared.h"

#include <QAction>

namespace app {

TPreviewPanels::TPreviewPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient)
    : fWindow(aWindow), fClient(aClient) {
    TSharedModule& shared = aWindow.Shared();
    Sample = new TSampleFrame(&aClient.Settings(), &aClient.SelectedFontHandler(), &shared);
    PlaceInDock(aWindow, "dpSample", Sample);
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
