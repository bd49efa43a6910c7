#include "app/preview/panels/previewpanels.h"

#include "app/client/client.h"
#include "app/preview/panels/zoom.h"
#include "app/ui/docksites.h"
#include "app/ui/main.h"
#include "app/ui/shared.h"

#include <QAction>
#include <QPointer>

namespace app {

TPreviewPanels::TPreviewPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient)
    : fWindow(aWindow), fClient(aClient) {
    CreateZoom();
}

TPreviewPanels::~TPreviewPanels() {
    Stop();
}

void TPreviewPanels::CreateZoom() {
    Zoom = new TZoomFrame(&fClient.Settings(), &fClient.SelectedFontHandler());
    PlaceInDock(fWindow.Panel("dpZoom"), Zoom);
    TSharedModule& shared = fWindow.Shared();
    Zoom->SetColorDialog([&shared](TColor& aColor) { return shared.ColorDialogExecute(aColor); });
    if (QAction* reset = shared.Action("acResetFontSizes"))
        QObject::connect(reset, &QAction::triggered, Zoom, [zoom = Zoom] { zoom->ResetFontSize(); });
    QPointer<TZoomFrame> zoom = Zoom;
    shared.OnStyleChanged = [previous = shared.OnStyleChanged, zoom](int aTheme) {
        if (previous) previous(aTheme);
        if (zoom) zoom->StyleChanged();
    };
    Zoom->Loaded();
}

void TPreviewPanels::Stop() {
    if (fStopped) return;
    fStopped = true;
    // The zoom panel listens to the selected-font handler and the settings until it goes.
    delete Zoom;
    Zoom = nullptr;
}

} // namespace app
