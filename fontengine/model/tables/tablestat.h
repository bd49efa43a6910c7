// The STAT table, held as the bytes of the font for the variation importer.
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TTableSTAT : public TStreamTable {
public:
    explicit TTableSTAT(const TTag& aTableTag) : TStreamTable(aTableTag) { CheckTag("STAT"); }
    FOUNDATION_CLASS(TTableSTAT);
};

} // namespace fontengine
