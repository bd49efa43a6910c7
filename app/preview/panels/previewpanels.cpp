#include "app/preview/panels/previewpanels.h"

#include "app/client/client.h"
#include "app/ui/main.h"

namespace app {

TPreviewPanels::TPreviewPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient)
    : fWindow(aWindow), fClient(aClient) {}

TPreviewPanels::~TPreviewPanels() { Stop(); }

void TPreviewPanels::Stop() {
    if (fStopped) return;
    fStopped = true;
}

} // namespace app
