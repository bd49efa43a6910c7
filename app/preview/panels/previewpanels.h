// Puts the preview panels (sample, zoom, characters, font information) into the main window's
// docks. Each panel follows the selected font itself, through the selected-font handler.
#pragma once

namespace app {

class TLettrixClient;
class TMainFormLettrix;
class TSampleFrame;
class TZoomFrame;

class TPreviewPanels {
public:
    TPreviewPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient);
    ~TPreviewPanels();
    TPreviewPanels(const TPreviewPanels&) = delete;
    TPreviewPanels& operator=(const TPreviewPanels&) = delete;
    // Before the client modules go: the panels stop listening to them.
    void Stop();

    TSampleFrame* Sample = nullptr;
    TZoomFrame* Zoom = nullptr;

private:
    void CreateSample();
    void CreateZoom();

    TMainFormLettrix& fWindow;
    TLettrixClient& fClient;
    bool fStopped = false;
};

} // namespace app
