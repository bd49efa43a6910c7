// The ignored fonts node: the list of fonts the user chose to ignore, and taking fonts off it.
#pragma once

#include "clientlib/requestnode.h"

namespace clientlib {

class TGlyphraneIgnoredFonts : public TDataRequestNode<IGlyphraneIgnoredFonts> {
public:
    explicit TGlyphraneIgnoredFonts(service::TVQKDXCommandRouter* aRouter);
    FOUNDATION_CLASS(TGlyphraneIgnoredFonts);
    int GetLogTag() const override { return RegLogTag("Nodes.IgnoredFonts"); }

    int32_t RequestList(TIgnoredFontsReadyCallback aCallback, void* aUserData) override;
    int32_t UnIgnoreItems(TIgnoredFontsReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                          int32_t aSize) override;
};

void IgnoredFontsUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
