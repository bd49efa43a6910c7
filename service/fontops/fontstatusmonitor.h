// The font status monitor module: owns the installed and loaded fonts monitors and passes the font
// operator's requests for a session-wide font change on to the font status node. On a desktop it
// also has the platform keep the Fonts keys in step with the machine's and the user's font folders.
#pragma once

#include "service/fontops/initobject.h"
#include "service/fontops/installedmonitor.h"
#include "service/fontops/loadedmonitor.h"
#include "service/host/modules.h"

#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class TFontFolderFollower;
}

namespace service {

FOUNDATION_EXCEPTION(EFontStatusMonitorException, ECorvaneModuleException);

class TFontStatusMonitor : public TCorvaneModule, public IFontOperatorStatusMonitor {
public:
    using TOnBroadcastNeeded = std::function<void(int32_t aUpdateId)>;

    explicit TFontStatusMonitor(TCorvaneInstance& aService);
    ~TFontStatusMonitor() override;
    FOUNDATION_CLASS(TFontStatusMonitor, EFontStatusMonitorException, "Modules.FontStatusMonitor");
    static const char* StaticClassName() { return "TFontStatusMonitor"; }

    void Load() override;
    void Start() override;
    void Stop() override;
    void Unload() override;

    TInstalledFontsMonitor& Installed() { return *fInstalled; }
    TLoadedFontsMonitor& Loaded() { return *fLoaded; }

    // Set by the font status node while it exists.
    void SetOnBroadcastNeeded(TOnBroadcastNeeded aHandler);
    void FontChangeNeeded(int32_t aUpdateId) override;
    void SetInstalledMonitorEnabled(bool aEnabled) override { fInstalled->SetEnabled(aEnabled); }
    void DeleteCollection(uint32_t aCollectionId) override { fInstalled->DeleteCollection(aCollectionId); }

private:
    foundation::TThreadExPtr<TInstalledFontsMonitor> fInstalled;
    foundation::TThreadExPtr<TLoadedFontsMonitor> fLoaded;
    std::unique_ptr<platform::TFontFolderFollower> fFollower;
    std::mutex fHandlerLock;
    TOnBroadcastNeeded fOnFontChangeNeeded;
};

} // namespace service
