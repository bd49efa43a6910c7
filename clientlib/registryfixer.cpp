#include "clientlib/registryfixer.h"

namespace clientlib {

using service::MakeTag;

void RegistryFixerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneRegistryFixer>, kRegistryFixerGuid);
}

TGlyphraneRegistryFixer::TGlyphraneRegistryFixer(service::TVQKDXCommandRouter* aRouter)
    : TDataRequestNode(
          std::string("registryfixer"), MakeTag("REGF"), aRouter, MakeTag("LRDY"),
          {"Errm... got a registry issue list while not requesting one ?! - Removed from queue ?",
           "HandleListReady callback raised exception!"}) {}

int32_t TGlyphraneRegistryFixer::RequestList(TRegIssueListReadyCallback aCallback, void* aUserData) {
    LogString("IRequestList");
    return Request(MakeTag("LIST"), aCallback, aUserData);
}

int32_t TGlyphraneRegistryFixer::ReScanForIssues(TRegIssueListReadyCallback aCallback, void* aUserData) {
    LogString("IReScanForIssues");
    return Request(MakeTag("SCAN"), aCallback, aUserData);
}

} // namespace clientlib
