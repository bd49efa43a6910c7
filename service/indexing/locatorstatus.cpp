#include "service/indexing/locatorstatus.h"

namespace service {

void TFontLocatorProviderStatus::SetActive(bool aValue) {
    if (fActive == aValue) return;
    fActive = aValue;
    fManager.ProviderActiveChanged();
}

void TFontLocatorProviderStatus::SetShowStatus(bool aValue) {
    if (!aValue) return;
    fShowStatus = true;
    fManager.ProviderShowsStatus();
}

void TFontLocatorProviderStatus::AddFileFound() {
    Assert(fActive, "TFontLocatorProviderStatus.AddFileFound while not active?!");
    fManager.AddFilesFound(1);
}

void TFontLocatorProviderStatus::AddFilesFound(int32_t aAmount) {
    Assert(fActive, "TFontLocatorProviderStatus.AddFilesFound while not active?!");
    fManager.AddFilesFound(aAmount);
}

void TFontLocatorProviderStatus::AddFolderFound() { fManager.AddFolderFound(); }
void TFontLocatorProviderStatus::AbortFile() { fManager.AbortFiles(1); }
void TFontLocatorProviderStatus::AbortFiles(int32_t aAmount) { fManager.AbortFiles(aAmount); }

TFontLocatorProviderStatus* TFontLocatorStatus::GetNewProviderStatus() {
    TStatusGuard guard(fHost.StatusLock());
    fProviderStatus.push_back(std::make_unique<TFontLocatorProviderStatus>(*this));
    return fProviderStatus.back().get();
}

void TFontLocatorStatus::ProviderActiveChanged() {
    TStatusGuard guard(fHost.StatusLock());
    bool any = false;
    for (auto& p : fProviderStatus)
        any = any || p->fActive;
    StoreActive(any);
}

void TFontLocatorStatus::ProviderShowsStatus() {
    TStatusGuard guard(fHost.StatusLock());
    fShowStatus = true;
}

void TFontLocatorStatus::AddFilesFound(int32_t aAmount) {
    TStatusGuard guard(fHost.StatusLock());
    fFilesFound += aAmount;
}

void TFontLocatorStatus::AddFolderFound() {
    TStatusGuard guard(fHost.StatusLock());
    ++fFoldersFound;
}

void TFontLocatorStatus::AbortFiles(int32_t aAmount) {
    TStatusGuard guard(fHost.StatusLock());
    fFilesFound -= aAmount;
}

void TFontLocatorStatus::WriteStatus(std::string& aText) {
    TStatusGuard guard(fHost.StatusLock());
    aText += "[locator]\n";
    aText += std::string("active=") + BoolText(fActive) + "\n";
    aText += "filesfound=" + std::to_string(fFilesFound) + "\n";
    aText += std::string("showstatus=") + BoolText(fShowStatus) + "\n";
}

void TFontLocatorStatus::CycleStarting() {
    TStatusGuard guard(fHost.StatusLock());
    fFilesFound = 0;
    fFoldersFound = 0;
    fShowStatus = false;
    for (auto& p : fProviderStatus)
        p->NewCycleStarting();
}

int32_t TFontLocatorStatus::FilesFound() {
    TStatusGuard guard(fHost.StatusLock());
    return fFilesFound;
}

int32_t TFontLocatorStatus::FoldersFound() {
    TStatusGuard guard(fHost.StatusLock());
    return fFoldersFound;
}

bool TFontLocatorStatus::ShowStatus() {
    TStatusGuard guard(fHost.StatusLock());
    return fShowStatus;
}

} // namespace service
