// A font operation's step in the user's session: the catalogue's write turn ends, the session is
// handed a queue, and the job waits for its answer, a stop or the time limit.
#pragma once

#include "service/fontops/fontoperation.h"
#include "service/fontops/jobcontext.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace service {

class TFontOperatorJobCommit;

enum class TFontOperatorExchange { Load, Unload, Delete, Save };

class TFontOperatorSessionStep : public TFontOperatorJobPart, public IFontLoaderIntfRequestReady {
public:
    TFontOperatorSessionStep(TFontOperatorJobContext& aContext, TFontOperatorJobCommit& aCommit)
        : fContext(aContext), fCommit(aCommit) {}
    FOUNDATION_CLASS(TFontOperatorSessionStep);

    // True when the session processed the queue; each item's fSessionConfirmed and status then
    // tell its own outcome.
    bool Run(TFontOperatorExchange aKind, TFontOperatorWorkQueue& aQueue);
    // Ends a wait at once (the job was told to stop).
    void WakeUp();
    void LoaderRequestReady(TFontOperatorWorkQueue* aLoadQueue, bool aResult) override;

    // How long a step may take before its items count as not done (tests shorten it).
    static void SetTimeLimit(std::chrono::milliseconds aLimit);
    static std::chrono::milliseconds TimeLimit();

private:
    TFontOperatorJobContext& fContext;
    TFontOperatorJobCommit& fCommit;
    std::mutex fRemoteLock;
    std::condition_variable fRemoteOpReady;
    bool fRemoteDone = false;
    bool fSyncResult = false;
};

} // namespace service
