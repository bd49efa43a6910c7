#include "app/preview/panels/previewpanels.h"

#include "app/client/client.h"
#include "app/preview/panels/fontinfo.h"
#include "app/preview/panels/sampleframe.h"
#include "app/preview/panels/zoom.h"
#include "app/ui/docksites.h"
#include "app/ui/main.h"
#include "app/ui/shared.h"

#include <QAction>
#include <QPointer>

namespace app {

TPreviewPanels::TPreviewPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient)
    : fWindow(aWindow), fClient(aClient) {
    CreateSample();
    CreateZoom();
    CreateInformation();
}

TPreviewPanels::~TPreviewPanels() {
    Stop();
}

void TPreviewPanels::CreateSample() {
    TSharedModule& shared = fWindow.Shared();
    Sample = new TSampleFrame(&fClient.Settings(), &fClient.SelectedFontHandler(), &shared);
    PlaceInDock(fWindow.Panel("dpSample"), Sample);
    Sample->Loaded();
    if (QAction* reset = shared.Action("acResetFontSizes"))
        QObject::connect(reset, &QAction::triggered, Sample, [sample = Sample] { sample->ResetFontSize(); });
    QPointer<TSampleFrame> sample = Sample;
    shared.OnStyleChanged = [previous = shared.OnStyleChanged, sample](int aTheme) {
        if (previous) previous(aTheme);
        if (sample) sample->StyleChanged();
    };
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

void TPreviewPanels::CreateInformation() {
    fInformationSummaries = std::make_unique<TGeneratorSummaries>(fClient.SummaryGenerator());
    Information = new TFontInfoFrame(
        {fInformationSummaries.get(), &fClient.ChangeNotifier(), &fClient.TagManager(), &fClient.Settings()});
    PlaceInDock(fWindow.Panel("dpInformation"), Information);
    Information->Loaded();
    fClient.SelectedFontHandler().RegisterSelectedFontReadyEvent(
        TOnSelectedFontReady::Of<&TPreviewPanels::InformationFontReady>(this));
    Information->SetSelectedSummary(fClient.SelectedFontHandler().SelectedSummary());
}

void TPreviewPanels::Stop() {
    if (fStopped) return;
    fStopped = true;
    // The panels listen to the selected-font handler and the settings until they go; the sample
    // panel saves its settings as it goes.
    delete Sample;
    Sample = nullptr;
    delete Zoom;
    Zoom = nullptr;
    fClient.SelectedFontHandler().UnRegisterSelectedFontReadyEvent(
        TOnSelectedFontReady::Of<&TPreviewPanels::InformationFontReady>(this));
    if (Information) Information->Stop();
}

void TPreviewPanels::InformationFontReady(service::TFontSummary* aSummary, int32_t, TFontUsageStatus,
                                          const std::string&) {
    if (Information) Information->SetSelectedSummary(aSummary);
}

} // namespace app
