// The locator's status for the cycle manager, and one provider status per locator provider.
#pragma once

#include "service/indexing/preindexerstatus.h"

#include <memory>
#include <vector>

namespace service {

class TFontLocatorStatus;

// Holds one provider's two flags and passes its counts on to the shared locator status, so the
// totals exist only there.
class TFontLocatorProviderStatus : public foundation::TObjectEx {
public:
    explicit TFontLocatorProviderStatus(TFontLocatorStatus& aManager) : fManager(aManager) {}
    FOUNDATION_CLASS(TFontLocatorProviderStatus);

    bool Active() const { return fActive; }
    void SetActive(bool aValue);
    bool ShowStatus() const { return fShowStatus; }
    // Only a true value has an effect.
    void SetShowStatus(bool aValue);
    void AddFileFound();
    void AddFilesFound(int32_t aAmount);
    void AddFolderFound();
    void AbortFile();
    void AbortFiles(int32_t aAmount);
    // fActive is left alone: it changes only through SetActive, which makes the locator work out
    // its own state again.
    void NewCycleStarting() { fShowStatus = false; }

private:
    friend class TFontLocatorStatus;
    bool fActive = false;
    bool fShowStatus = false;
    // For an object made by GetNewProviderStatus this is also its owner, so the reference stays
    // valid for the object's whole life.
    TFontLocatorStatus& fManager;
};

// Holds the totals of all providers. Its active state follows their flags through
// ProviderActiveChanged.
class TFontLocatorStatus : public TCycleStatusObject {
public:
    explicit TFontLocatorStatus(TCycleManager& aManager)
        : TCycleStatusObject(aManager, TCycleStatusKind::cskLocator, "TFontLocatorStatus") {}

    TFontLocatorProviderStatus* GetNewProviderStatus();
    void AddFileFound() { AddFilesFound(1); }
    void AddFilesFound(int32_t aAmount);
    void AddFolderFound();
    void AbortFile() { AbortFiles(1); }
    void AbortFiles(int32_t aAmount);
    void AppendStatus(TStatusReportBuilder& aBuilder) override;
    void CycleStarting() override;

    int32_t FilesFound() const override;
    int32_t FoldersFound() const;
    bool ShowStatus() const;

private:
    friend class TFontLocatorProviderStatus;
    void ProviderActiveChanged();
    void ProviderShowsStatus();

    int32_t fFilesFound = 0;
    int32_t fFoldersFound = 0;
    bool fShowStatus = false;
    // Held by pointer so that the addresses given out by GetNewProviderStatus stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<TFontLocatorProviderStatus>> fProviderStatus;
};

} // namespace service
