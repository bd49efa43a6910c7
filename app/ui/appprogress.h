// The one place where long operations report their progress: it keeps the current action and
// percentage and hands every change to its listeners (progress dialogs, status bars).
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace app {

using foundation::Exception;
FOUNDATION_EXCEPTION(EApplicationProgressException, Exception);

enum class TApplicationProgresssLocation {
    tplTaskbar,
    tplStatusbar,
    tplProgressForm,
    tplCustom1,
    tplCustom2,
    tplCustom3
};
using TApplicationProgresssLocations = uint32_t; // bit n for location n
constexpr TApplicationProgresssLocations kAllProgressLocations = 0x3F;
enum TApplicationProgressState : int32_t { apsNormal = 0, apsPause = 1, apsError = 2 };

class TApplicationProgress;

class IApplicationProcessListener {
public:
    virtual ~IApplicationProcessListener() = default;
    virtual void BeginProgress(TApplicationProgress* aSender) = 0;
    virtual void EndProgress(TApplicationProgress* aSender) = 0;
    virtual void Progress(TApplicationProgress* aSender, const std::string& aAction,
                          uint32_t aPercentage) = 0;
    virtual void ProgressState(TApplicationProgress* aSender, TApplicationProgressState aState) = 0;
};
// The listeners told of progress; the progress object does not own them.
using TApplicationProcessListeners = std::vector<IApplicationProcessListener*>;

// Main thread only: every change from another thread is refused.
class TApplicationProgress : public foundation::TObjectEx {
public:
    TApplicationProgress() = default;
    int GetLogTag() const override { return RegLogTag("ApplicationProgress"); }
    ~TApplicationProgress() override;
    FOUNDATION_CLASS(TApplicationProgress, EApplicationProgressException);

    void AddListener(IApplicationProcessListener* aListener);
    void RemoveListener(IApplicationProcessListener* aListener);

    void BeginProgress(TApplicationProgresssLocations aLocations = kAllProgressLocations);
    void SetProgress(const std::string& aAction, uint32_t aPercentage);
    void SetProgress(uint32_t aPercentage) { SetProgress(fLastAction, aPercentage); }
    void SetProgressState(TApplicationProgressState aState);
    void EndProgress();

    bool InProgress() const { return fInProgress; }
    uint32_t Progress() const { return fProgress; }
    const std::string& LastAction() const { return fLastAction; }
    TApplicationProgresssLocations Locations() const { return fLocations; }

private:
    void CheckThread() const;
    void CheckRunning() const;

    TApplicationProgresssLocations fLocations = 0;
    TApplicationProcessListeners fListeners;
    uint32_t fProgress = 0;
    bool fInProgress = false;
    std::string fLastAction;
};

} // namespace app
