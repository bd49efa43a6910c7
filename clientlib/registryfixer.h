// The registry fixer node: the service's list of problems among the system's registered fonts,
// and a new scan for them.
#pragma once

#include "clientlib/requestnode.h"

namespace clientlib {

class TGlyphraneRegistryFixer : public TDataRequestNode<IGlyphraneRegistryFixer> {
public:
    explicit TGlyphraneRegistryFixer(service::TVQKDXCommandRouter* aRouter);
    FOUNDATION_CLASS(TGlyphraneRegistryFixer);
    int GetLogTag() const override { return RegLogTag("Nodes.RegistryFixer"); }

    int32_t RequestList(TRegIssueListReadyCallback aCallback, void* aUserData) override;
    int32_t ReScanForIssues(TRegIssueListReadyCallback aCallback, void* aUserData) override;
};

void RegistryFixerUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
