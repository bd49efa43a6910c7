// Puts the preview panels (sample, zoom, characters, font information) into the main window's
// docks. Each panel follows the selected font itself, through the selected-font handler.
#pragma once

#include <functional>

namespace app {

class TLettrixClient;
class TMainFormLettrix;
class TSampleFrame;

class TPreviewPanels {
public:
    TPreviewPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient);
    ~TPreviewPanels();
    TPreviewPanels(const TPreviewPanels&) = delete;
    TPreviewPanels& operator=(const TPreviewPanels&) = delete;
    // Before the client modules go: the panels stop listening to them.
    void Stop();

    TSampleFrame* Sample = nullptr;

private:
    TMainFormLettrix& fWindow;
    TLettrixClient& fClient;
    bool fStopped = false;
    std::function<void(int)> fStyleChanged;
};

} // namespace app
