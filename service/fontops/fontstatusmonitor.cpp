#include "service/fontops/fontstatusmonitor.h"

#include "service/fontops/registrycache.h"
#include "service/indexing/fontlocator.h"

#include "platform/fonts.h"

#include "foundation/initializer.h"

namespace service {

namespace {

void FontStatusMonitorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TFontStatusMonitor>();
    if (aEvent == foundation::ieFinalize) TAbstractCorvaneModule::Unregister<TFontStatusMonitor>();
}

const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(FontStatusMonitorUnit, 50);
    return true;
}();

} // namespace

TFontStatusMonitor::TFontStatusMonitor(TCorvaneInstance& aService) : TCorvaneModule(aService) {
    fInstalled = foundation::TThreadEx::Create<TInstalledFontsMonitor>(aService);
    fLoaded = foundation::TThreadEx::Create<TLoadedFontsMonitor>(aService);
}

TFontStatusMonitor::~TFontStatusMonitor() {
    fFollower.reset();
    fLoaded.reset();
    fInstalled.reset();
}

void TFontStatusMonitor::Load() {
    TCorvaneModule::Load();
    // The desktop program and the proxy follow the desktop's fonts as this service does, whatever
    // their own environment says.
    if (!platform::RecordDesktopFontsChoice()) LogWarning("The desktop fonts choice was not recorded");
    // Registry entries that name files the catalogue does not know go to the locator, when the
    // service has one (tests may run the monitor alone or set their own indexer).
    {
        foundation::TLockGuard guard(fService.Modules());
        for (int i = 0; i < fService.Modules().Count(); ++i)
            if (auto* locator = dynamic_cast<TFontLocator*>(fService.Modules().Items(i)))
                fInstalled->SetFileIndexer(
                    [locator](const std::vector<std::string>& aFiles) { locator->IndexFiles(aFiles, false); });
    }
    fInstalled->Load();
    fLoaded->Load(*fInstalled);
}

void TFontStatusMonitor::Start() {
    TCorvaneModule::Start();
    if (platform::DesktopFontsEnabled()) {
        // Other programs find the fonts the service installs or a session loads through the include.
        std::string error;
        if (!platform::WriteFontconfigInclude(&error))
            LogWarning("Fontconfig include not written: %s", {error});
        // The keys follow the folders before the first pass of the installed fonts monitor reads them.
        fFollower = std::make_unique<platform::TFontFolderFollower>(kFontsRegKey);
        fFollower->Start();
    }
    fLoaded->Start();
    fInstalled->Start();
}

void TFontStatusMonitor::Stop() {
    if (fFollower) fFollower->Stop();
    if (platform::DesktopFontsEnabled()) platform::ReleaseFontconfigInclude();
    fLoaded->Terminate();
    fLoaded->WaitFor();
    fInstalled->Terminate();
    fInstalled->WaitFor();
    TCorvaneModule::Stop();
}

void TFontStatusMonitor::Unload() {
    fInstalled->Unload();
    fLoaded->Unload();
    TCorvaneModule::Unload();
}

void TFontStatusMonitor::SetOnBroadcastNeeded(TOnBroadcastNeeded aHandler) {
    std::lock_guard<std::mutex> guard(fHandlerLock);
    fOnFontChangeNeeded = std::move(aHandler);
}

void TFontStatusMonitor::FontChangeNeeded(int32_t aUpdateId) {
    std::lock_guard<std::mutex> guard(fHandlerLock);
    LogStringFmt("FontChangeNeeded. Assigned=%s", {bool(fOnFontChangeNeeded)});
    if (fOnFontChangeNeeded) fOnFontChangeNeeded(aUpdateId);
}

} // namespace service
