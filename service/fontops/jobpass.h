// What the passes of a font operation share: a session step with its judgement of each item,
// removing and restoring registry values, deleting an item's files, and the active cache.
#pragma once

#include "service/fontops/jobcommit.h"
#include "service/fontops/jobcontext.h"
#include "service/fontops/jobsession.h"
#include "service/fontops/registrycache.h"

#include <string>

namespace service {

class TFontOperatorJobPass : public TFontOperatorJobPart {
public:
    TFontOperatorJobPass(TFontOperatorJobContext& aContext, TFontOperatorJobCommit& aCommit,
                         TFontOperatorSessionStep& aSession)
        : fContext(aContext), fCommit(aCommit), fSession(aSession) {}

    // The items that still need the session are loaded or unloaded there.
    void LoadPass();
    void UnloadPass();

protected:
    // Runs the step and settles each item by its answer; true when the session processed the queue.
    bool SessionExchange(TFontOperatorExchange aKind, TFontOperatorWorkQueue& aQueue);
    void RollbackItem(TFontOperatorWorkQueueItem* aItem);
    void RollbackRegistry(TFontOperatorWorkQueueItem* aItem);
    void DeleteInstallCopy(TFontOperatorWorkQueueItem* aItem);
    void DeleteFontFiles(TFontOperatorWorkQueueItem* aItem);
    bool DeleteFileRetry(const std::string& aPath);
    void AddToCache(TFontOperatorWorkQueueItem* aItem, uint32_t aState);
    void RemoveFromCache(TFontOperatorWorkQueueItem* aItem);
    // Removes the registry values that name the item's file; a failure writes back what went.
    void UninstallTTFByValue(TFontOperatorWorkQueueItem* aItem);
    void UninstallType1ByValue(TFontOperatorWorkQueueItem* aItem);
    void FinishUninstall(TFontOperatorWorkQueueItem* aItem, bool aFound, bool aFailed);

    TFontOperatorJobContext& fContext;
    TFontOperatorJobCommit& fCommit;
    TFontOperatorSessionStep& fSession;
    TKeyObjects fKeyList;
};

} // namespace service
