// The passes of a font operation that repair what other parts of the service found: registry
// issues of the registry fixer and files the indexer could not read.
#pragma once

#include "service/fontops/jobpass.h"

namespace service {

class TFontOperatorRepair : public TFontOperatorJobPass {
public:
    using TFontOperatorJobPass::TFontOperatorJobPass;
    FOUNDATION_CLASS(TFontOperatorRepair);

    void RegistryFixPass();
    void RemoveErrResPass();
    // Files the service could not delete itself go through the session.
    void RemoteDeletePass();

private:
    bool PrepareRegFix(TFontOperatorWorkQueueItem* aItem);
    void FixRegistryIssue(TFontOperatorWorkQueueItem* aItem);
    void UninstallTTFByName(TFontOperatorWorkQueueItem* aItem);
    void UninstallType1ByName(TFontOperatorWorkQueueItem* aItem);
    bool PrepareErrRes(TFontOperatorWorkQueueItem* aItem);
    void RemoveErrorFile(TFontOperatorWorkQueueItem* aItem);
};

} // namespace service
