// The common ancestors of the GSUB lookups and their subtables. They add no data: the kinds of
// both tables share the layout model's lookup and subtable, and only the table tells them apart.
#pragma once

#include "fontengine/layout/model/featureset.h"

namespace fontengine {

class TAbstractGSUBLookupSub : public TAbstractFeatureSetLookupSub {
public:
    FOUNDATION_CLASS(TAbstractGSUBLookupSub);
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
};

class TAbstractGSUBLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TAbstractGSUBLookup);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    bool IsGSUB() const override { return true; }
    bool IsGPOS() const override { return false; }
};

} // namespace fontengine
