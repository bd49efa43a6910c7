// Puts the preview panels (sample, zoom, characters, font information) into the main window's
// docks. Each panel follows the selected font itself, through the selected-font handler.
#pragma once

#include "app/client/selectedfont.h"

#include <memory>

namespace app {

class TCharacterGridFrame;
class TLettrixClient;
class TMainFormLettrix;
class TSampleFrame;
class TZoomFrame;
class TFontInfoFrame;
class TGeneratorSummaries;

class TPreviewPanels {
public:
    TPreviewPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient);
    ~TPreviewPanels();
    TPreviewPanels(const TPreviewPanels&) = delete;
    TPreviewPanels& operator=(const TPreviewPanels&) = delete;
    // Before the client modules go: the panels stop listening to them.
    void Stop();

    TCharacterGridFrame* Characters = nullptr;
    TSampleFrame* Sample = nullptr;
    TZoomFrame* Zoom = nullptr;
    TFontInfoFrame* Information = nullptr;

private:
    void CreateSample();
    void CreateZoom();
    void CreateCharacters();
    void CreateInformation();
    void InformationFontReady(service::TFontSummary* aSummary, int32_t aCollectionId, TFontUsageStatus aStatus,
                              const std::string& aFullName);

    TMainFormLettrix& fWindow;
    TLettrixClient& fClient;
    bool fStopped = false;
    std::unique_ptr<TGeneratorSummaries> fInformationSummaries;
};

} // namespace app
