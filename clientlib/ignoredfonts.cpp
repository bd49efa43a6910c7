#include "clientlib/ignoredfonts.h"

namespace clientlib {

using service::MakeTag;

void IgnoredFontsUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneIgnoredFonts>, kIgnoredFontsGuid);
}

TGlyphraneIgnoredFonts::TGlyphraneIgnoredFonts(service::TVQKDXCommandRouter* aRouter)
    : TDataRequestNode(
          std::string("ignoredfonts"), MakeTag("IGNF"), aRouter, MakeTag("LRDY"),
          {"Errm... got an ignored fonts list while not requesting one ?! - Removed from queue ?",
           "HandleListReady callback raised exception!"}) {}

int32_t TGlyphraneIgnoredFonts::RequestList(TIgnoredFontsReadyCallback aCallback, void* aUserData) {
    LogString("IRequestList");
    return Request(MakeTag("LIST"), aCallback, aUserData);
}

int32_t TGlyphraneIgnoredFonts::UnIgnoreItems(TIgnoredFontsReadyCallback aCallback, void* aUserData,
                                              const uint8_t* aData, int32_t aSize) {
    LogString("IUnIgnoreItems");
    return Request(MakeTag("UNIG"), aCallback, aUserData, aData, aSize);
}

} // namespace clientlib
