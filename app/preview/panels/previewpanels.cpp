#include "app/preview/panels/previewpanels.h"

#include "app/client/client.h"
#include "app/client/selectedfont.h"
#include "app/preview/panels/charactergrid.h"
#include "app/ui/main.h"
#include "app/ui/optionsdialog.h"
#include "app/ui/shared.h"

#include <QAction>
#include <QDockWidget>
#include <QLayout>
#include <QVBoxLayout>

namespace app {

TPreviewPanels::TPreviewPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient)
    : fWindow(aWindow), fClient(aClient) {
    // Characters: the grid of the selected font.
    Characters = new TCharacterGridFrame(&aClient.Settings());
    if (QDockWidget* dock = aWindow.Panel("dpCharacters"); dock && dock->widget()) {
        QWidget* frame = dock->widget();
        QLayout* layout = frame->layout() ? frame->layout() : new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        Characters->setParent(frame);
        layout->addWidget(Characters);
    }
    TSharedModule& shared = aWindow.Shared();
    Characters->IsZoomPanelVisible = [&aWindow] {
        QDockWidget* zoom = aWindow.Panel("dpZoom");
        return zoom && zoom->isVisible();
    };
    Characters->OnEditSettings = [&aWindow, &aClient] {
        TOptionsForm::ShowModalEx(aClient.Settings(), ofCharacter, &aWindow);
    };
    Characters->OnCheckInstalledOrLoaded = [&shared, &aWindow](const std::string& aCaption, bool aLoaded) {
        return shared.CheckThisOrSimilarFontIsInstalledOrLoaded(&aWindow, aCaption, aLoaded);
    };
    if (QAction* reset = shared.Action("acResetFontSizes"))
        QObject::connect(reset, &QAction::triggered, Characters, [frame = Characters] { frame->ResetFontSize(); });
    TCharacterGridFrame* characters = Characters;
    shared.ActionControls().RegisterControl(
        characters->CharacterListView(),
        [characters](QWidget*, TCtrlActions& aActions) {
            if (characters->CharacterListView()->Model().Selected().Valid()) aActions.Include(caCopy);
        },
        [characters](QWidget*, TCtrlAction aAction, bool& aHandled) {
            if (aAction == caCopy) characters->Controller().CopyCharacter();
            aHandled = true;
        });
    aClient.SelectedFontHandler().RegisterSelectedFontReadyEvent(
        TOnSelectedFontReady::Of<&TCharacterGridFrame::SelectedFontReady>(Characters));
}

TPreviewPanels::~TPreviewPanels() { Stop(); }

void TPreviewPanels::Stop() {
    if (fStopped) return;
    fStopped = true;
    if (Characters) {
        fClient.SelectedFontHandler().UnRegisterSelectedFontReadyEvent(
            TOnSelectedFontReady::Of<&TCharacterGridFrame::SelectedFontReady>(Characters));
        fWindow.Shared().ActionControls().UnRegisterControl(Characters->CharacterListView());
    }
}

} // namespace app
