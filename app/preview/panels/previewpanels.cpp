/*
 * Builds the four preview panels, docks them and connects them to the client's selected-font
 * handler, the shared commands and each other. The characters panel is made last because its hooks
 * copy the pointers to the zoom and sample panels. Hooks that may run after this object is gone
 * hold the window, the client or a QPointer instead of this. Stop undoes the connections while the
 * client modules still exist; it deletes the sample and zoom panels, but leaves the other two
 * frames alive and merely disconnected.
 */
#include "app/preview/panels/previewpanels.h"

#include "app/client/client.h"
#include "app/client/fontcache.h"
#include "app/client/selectedfont.h"
#include "app/preview/panels/charactergrid.h"
#include "app/preview/panels/fontinfo.h"
#include "app/preview/panels/sampleframe.h"
#include "app/preview/panels/zoom.h"
#include "app/ui/docksites.h"
#include "app/ui/main.h"
#include "app/ui/optionsdialog.h"
#include "app/ui/shared.h"

#include <QAction>
#include <QDockWidget>
#include <QPointer>

namespace app {

namespace {

// A panel follows Reset Font Sizes and the theme changes of the shared module while it lives.
template <class TFrame> void FollowSharedCommands(TSharedModule& aShared, TFrame* aFrame) {
    if (QAction* reset = aShared.Action("acResetFontSizes"))
        QObject::connect(reset, &QAction::triggered, aFrame, [aFrame] { aFrame->ResetFontSize(); });
    // The handler stays in the chain after the frame is deleted. The QPointer is null by then, so
    // this link just passes the theme on.
    QPointer<TFrame> frame = aFrame;
    // Each call wraps the handler found before it, so a theme change reaches the sample, zoom and
    // characters panels in the order they were connected. Dropping the call to previous would cut
    // off those connected earlier.
    aShared.OnStyleChanged = [previous = aShared.OnStyleChanged, frame](int aTheme) {
        if (previous) previous(aTheme);
        if (frame) frame->StyleChanged();
    };
}

} // namespace

TPreviewPanels::TPreviewPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient)
    : fWindow(aWindow), fClient(aClient) {
    CreateSample();
    CreateZoom();
    CreateInformation();
    CreateCharacters();
}

TPreviewPanels::~TPreviewPanels() {
    // Does nothing when Stop was already called; otherwise it runs before the members go, while
    // the summaries the information panel points to still exist.
    Stop();
}

void TPreviewPanels::CreateSample() {
    TSharedModule& shared = fWindow.Shared();
    Sample = new TSampleFrame(&fClient.Settings(), &fClient.SelectedFontHandler(), &shared);
    TLettrixClient* client = &fClient;
    Sample->IsSafeMode = [client] {
        try {
            return client->FontCache().SafeMode();
        } catch (const std::exception&) {
            return false; // the font cache is not loaded yet
        }
    };
    PlaceInDock(fWindow.Panel("dpSample"), Sample);
    Sample->Loaded();
    FollowSharedCommands(shared, Sample);
}

void TPreviewPanels::CreateZoom() {
    Zoom = new TZoomFrame(&fClient.Settings(), &fClient.SelectedFontHandler());
    PlaceInDock(fWindow.Panel("dpZoom"), Zoom);
    TSharedModule& shared = fWindow.Shared();
    Zoom->SetColorDialog([&shared](TColor& aColor) { return shared.ColorDialogExecute(aColor); });
    FollowSharedCommands(shared, Zoom);
    Zoom->Loaded();
}

// The characters panel: the grid of the selected font.
void TPreviewPanels::CreateCharacters() {
    Characters = new TCharacterGridFrame(&fClient.Settings());
    PlaceInDock(fWindow.Panel("dpCharacters"), Characters);
    TSharedModule& shared = fWindow.Shared();
    // The frame may outlive this object: its hooks hold the window and the settings.
    TMainFormLettrix* window = &fWindow;
    TLettrixSettings* settings = &fClient.Settings();
    Characters->IsZoomPanelVisible = [window] {
        // Looked up on every call, so the answer follows the dock's present state; a missing dock
        // counts as hidden.
        QDockWidget* zoom = window->Panel("dpZoom");
        return zoom && zoom->isVisible();
    };
    Characters->OnEditSettings = [window, settings] { TOptionsForm::ShowModalEx(*settings, ofCharacter, window); };
    // Capturing shared by reference binds the module itself, not the local name, so the hook stays
    // usable after this method returns.
    Characters->OnCheckInstalledOrLoaded = [window, &shared](const std::string& aCaption, bool aLoaded) {
        return shared.CheckThisOrSimilarFontIsInstalledOrLoaded(window, aCaption, aLoaded);
    };
    FollowSharedCommands(shared, Characters);
    TCharacterGridFrame* characters = Characters;
    shared.ActionControls().RegisterControl(
        characters->CharacterListView(),
        [characters](QWidget*, TCtrlActions& aActions) {
            if (characters->CharacterListView()->Model().Selected().Valid()) aActions.Include(caCopy);
        },
        [characters](QWidget*, TCtrlAction aAction, bool& aHandled) {
            // Copy is the one action enabled above; the call is reported as handled whatever the
            // action.
            if (aAction == caCopy) characters->Controller().CopyCharacter();
            aHandled = true;
        });
    fClient.SelectedFontHandler().RegisterSelectedFontReadyEvent(
        TOnSelectedFontReady::Of<&TCharacterGridFrame::SelectedFontReady>(Characters));
    // The zoom panel shows the character selected in the grid.
    QPointer<TZoomFrame> zoom = Zoom;
    Characters->OnSelectedGlyphChanged = [zoom](const fontengine::TGlyphIndexAndCharMapping& aCell) {
        if (zoom) zoom->SetGlyphIndexAndCharMapping(aCell);
    };
    // Stop deletes the sample panel but leaves this hook set on the surviving grid, so the
    // QPointer has to be tested at each call.
    QPointer<TSampleFrame> sample = Sample;
    Characters->OnAddToSample = [sample](const std::string& aText) {
        if (sample) sample->AddToSample(aText);
    };
}

void TPreviewPanels::CreateInformation() {
    // Owned here while the frame keeps a plain pointer to it, which is why Stop must reach the
    // frame before this object's members are destroyed.
    fInformationSummaries = std::make_unique<TGeneratorSummaries>(fClient.SummaryGenerator());
    Information = new TFontInfoFrame(
        {fInformationSummaries.get(), &fClient.ChangeNotifier(), &fClient.TagManager(), &fClient.Settings()});
    PlaceInDock(fWindow.Panel("dpInformation"), Information);
    Information->Loaded();
    // Registered for this object, not for the frame, so Stop has to remove it before this object
    // goes.
    fClient.SelectedFontHandler().RegisterSelectedFontReadyEvent(
        TOnSelectedFontReady::Of<&TPreviewPanels::InformationFontReady>(this));
    // A font may be selected already, so the panel gets the present summary at once instead of
    // waiting for the next event.
    Information->SetSelectedSummary(fClient.SelectedFontHandler().SelectedSummary());
}

void TPreviewPanels::Stop() {
    if (fStopped) return;
    fStopped = true;
    // The grid is not deleted here, so its registrations are removed by hand, with the same method
    // and object they were made with.
    if (Characters) {
        fClient.SelectedFontHandler().UnRegisterSelectedFontReadyEvent(
            TOnSelectedFontReady::Of<&TCharacterGridFrame::SelectedFontReady>(Characters));
        fWindow.Shared().ActionControls().UnRegisterControl(Characters->CharacterListView());
        Characters->OnSelectedGlyphChanged = nullptr;
    }
    // The panels listen to the selected-font handler and the settings until they go; the sample
    // panel saves its settings as it goes.
    delete Sample;
    Sample = nullptr;
    delete Zoom;
    Zoom = nullptr;
    fClient.SelectedFontHandler().UnRegisterSelectedFontReadyEvent(
        TOnSelectedFontReady::Of<&TPreviewPanels::InformationFontReady>(this));
    // Comes after the event is unregistered, so no new summary is handed to a stopped panel.
    if (Information) Information->Stop();
}

void TPreviewPanels::InformationFontReady(service::TFontSummary* aSummary, int32_t, TFontUsageStatus,
                                          const std::string&) {
    if (Information) Information->SetSelectedSummary(aSummary);
}

} // namespace app
