// The base of long-running user-visible tasks (export, printing, moving files): runs one piece of
// work, reports progress to the main thread at a limited rate and ends with one of three states.
#pragma once

#include "foundation/threadex.h"

#include <cstdint>
#include <functional>
#include <string>

namespace foundation {

enum class TProgressThreadState { tfCompleted, tfAbortedByUser, tfError };

class TProgressThreadEx;
using TNotifyProgressEvent = std::function<void(TProgressThreadEx* aSender, const std::string& aProgressTitle,
                                                int32_t aProgressPercentage)>;
using TNotifyFinishedEvent = std::function<void(
    TProgressThreadEx* aSender, TProgressThreadState aFinishedState, const std::string& aFinishedText)>;

// Ends the work as aborted by the user.
FOUNDATION_EXCEPTION(EProgressThreadAborted, Exception);

class TProgressThreadEx : public TThreadEx {
public:
    TProgressThreadEx(const std::string& aName, bool aSuspended) : TThreadEx(aName, aSuspended) {}
    explicit TProgressThreadEx(bool aSuspended) : TThreadEx(aSuspended) {}
    FOUNDATION_CLASS(TProgressThreadEx);

    // Set before the thread starts; both run on the main thread.
    void SetOnFinished(TNotifyFinishedEvent aEvent) { fOnFinished = std::move(aEvent); }
    void SetOnProgress(TNotifyProgressEvent aEvent) { fOnProgress = std::move(aEvent); }
    // Milliseconds of the tick count; replaceable so that tests control the rate limit.
    void SetTickSource(std::function<uint32_t()> aTickSource) { fTickSource = std::move(aTickSource); }

    // Descendants stop what their work waits on.
    virtual void Abort() {}

    TProgressThreadState FinishedState() const { return fFinishedState; }
    const std::string& FinishedText() const { return fFinishedText; }

    // Terminates, waits and withdraws the keep-awake request.
    void BeforeDestruction() override;

protected:
    virtual void DoExecute() = 0;
    [[noreturn]] void RaiseAborted();
    // Reports when the percentage moved by more than 4 points, or else after more than 100 ms.
    void UpdateProgress(const std::string& aProgressTitle, int32_t aProgressPercentage);

    void Execute() override;

private:
    void Finish(TProgressThreadState aState, const std::string& aText);
    uint32_t Tick() const;

    TNotifyFinishedEvent fOnFinished;
    TNotifyProgressEvent fOnProgress;
    std::function<uint32_t()> fTickSource;
    uint32_t fUpdateTime = 0;
    std::string fProgressTitle;
    int32_t fProgressPercentage = 0;
    TProgressThreadState fFinishedState = TProgressThreadState::tfCompleted;
    std::string fFinishedText;
};

} // namespace foundation
