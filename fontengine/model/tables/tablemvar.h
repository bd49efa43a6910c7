// The MVAR table, held as the bytes of the font for the variation importer.
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TTableMVAR : public TStreamTable {
public:
    explicit TTableMVAR(const TTag& aTableTag) : TStreamTable(aTableTag) { CheckTag("MVAR"); }
    FOUNDATION_CLASS(TTableMVAR);
};

} // namespace fontengine
