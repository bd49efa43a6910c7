/*
 * Combines the states of the locator's providers into one status and counts the files and folders
 * found. A provider passes its changes on to the shared TFontLocatorStatus, which is set active
 * while at least one provider is. Guarded methods call each other here, so the cycle manager's
 * guard must let the same thread enter again.
 */
#include "service/indexing/locatorstatus.h"

namespace service {

void TFontLocatorProviderStatus::SetActive(bool aValue) {
    // The flag changes and the locator's state is worked out again in one turn: two providers
    // ending at the same time must not leave the locator looking active.
    TCycleGuard guard(fManager.Manager());
    if (fActive == aValue) return;
    fActive = aValue;
    fManager.ProviderActiveChanged();
}

void TFontLocatorProviderStatus::SetShowStatus(bool aValue) {
    // The flag is only raised here; CycleStarting lowers it for the locator and its providers.
    if (!aValue) return;
    fShowStatus = true;
    fManager.ProviderShowsStatus();
}

void TFontLocatorProviderStatus::AddFileFound() {
    Assert(fActive, "TFontLocatorProviderStatus.AddFileFound while not active?!");
    fManager.AddFilesFound(1);
}

void TFontLocatorProviderStatus::AddFilesFound(int32_t aAmount) {
    // Files count only from an active provider, so SetActive(true) has to come first.
    Assert(fActive, "TFontLocatorProviderStatus.AddFilesFound while not active?!");
    fManager.AddFilesFound(aAmount);
}

void TFontLocatorProviderStatus::AddFolderFound() {
    fManager.AddFolderFound();
}
void TFontLocatorProviderStatus::AbortFile() {
    fManager.AbortFiles(1);
}
void TFontLocatorProviderStatus::AbortFiles(int32_t aAmount) {
    fManager.AbortFiles(aAmount);
}

TFontLocatorProviderStatus* TFontLocatorStatus::GetNewProviderStatus() {
    TCycleGuard guard(Manager());
    // The list owns the new status; the caller gets a plain pointer and must not delete it.
    fProviderStatus.push_back(std::make_unique<TFontLocatorProviderStatus>(*this));
    return fProviderStatus.back().get();
}

void TFontLocatorStatus::ProviderActiveChanged() {
    TCycleGuard guard(Manager());
    // Worked out from the whole list each time, so a provider that ends leaves the locator active
    // while another still runs. With no provider the result is false.
    bool any = false;
    for (auto& p : fProviderStatus)
        any = any || p->fActive;
    SetActive(any);
}

void TFontLocatorStatus::ProviderShowsStatus() {
    TCycleGuard guard(Manager());
    fShowStatus = true;
}

void TFontLocatorStatus::AddFilesFound(int32_t aAmount) {
    TCycleGuard guard(Manager());
    fFilesFound += aAmount;
}

void TFontLocatorStatus::AddFolderFound() {
    TCycleGuard guard(Manager());
    ++fFoldersFound;
}

void TFontLocatorStatus::AbortFiles(int32_t aAmount) {
    TCycleGuard guard(Manager());
    // Taken off the total that AddFilesFound raises: 5 found and 2 aborted are reported as 3.
    fFilesFound -= aAmount;
}

void TFontLocatorStatus::AppendStatus(TStatusReportBuilder& aBuilder) {
    TCycleGuard guard(Manager());
    aBuilder.AppendSection("locator");
    aBuilder.AppendValue("active", std::string(BoolText(Active())));
    aBuilder.AppendValue("filesfound", fFilesFound);
    aBuilder.AppendValue("showstatus", std::string(BoolText(fShowStatus)));
}

void TFontLocatorStatus::CycleStarting() {
    TCycleGuard guard(Manager());
    fFilesFound = 0;
    fFoldersFound = 0;
    fShowStatus = false;
    // This resets only the providers' show flags. Their active flags stay, since a provider may be
    // at work when a cycle starts.
    for (auto& p : fProviderStatus)
        p->NewCycleStarting();
}

int32_t TFontLocatorStatus::FilesFound() const {
    TCycleGuard guard(Manager());
    return fFilesFound;
}

int32_t TFontLocatorStatus::FoldersFound() const {
    TCycleGuard guard(Manager());
    return fFoldersFound;
}

bool TFontLocatorStatus::ShowStatus() const {
    TCycleGuard guard(Manager());
    return fShowStatus;
}

} // namespace service
