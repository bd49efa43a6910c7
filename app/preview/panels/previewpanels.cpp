#include "app/preview/panels/previewpanels.h"

#include "app/client/client.h"
#include "app/preview/panels/fontinfo.h"
#include "app/ui/main.h"
#include "app/ui/organisingpanels.h"

namespace app {

TPreviewPanels::TPreviewPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient)
    : fWindow(aWindow), fClient(aClient) {
    fInformationSummaries = std::make_unique<TGeneratorSummaries>(aClient.SummaryGenerator());
    Information = new TFontInfoFrame(
        {fInformationSummaries.get(), &aClient.ChangeNotifier(), &aClient.TagManager(), &aClient.Settings()});
    PlaceInDock(aWindow, "dpInformation", Information);
    Information->Loaded();
    aClient.SelectedFontHandler().RegisterSelectedFontReadyEvent(
        TOnSelectedFontReady::Of<&TPreviewPanels::InformationFontReady>(this));
    Information->SetSelectedSummary(aClient.SelectedFontHandler().SelectedSummary());
}

TPreviewPanels::~TPreviewPanels() { Stop(); }

void TPreviewPanels::Stop() {
    if (fStopped) return;
    fStopped = true;
    fClient.SelectedFontHandler().UnRegisterSelectedFontReadyEvent(
        TOnSelectedFontReady::Of<&TPreviewPanels::InformationFontReady>(this));
    if (Information) Information->Stop();
}

void TPreviewPanels::InformationFontReady(service::TFontSummary* aSummary, int32_t, TFontUsageStatus,
                                          const std::string&) {
    if (Information) Information->SetSelectedSummary(aSummary);
}

} // namespace app
