// The HVAR table, held as the bytes of the font for the variation importer.
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TTableHVAR : public TStreamTable {
public:
    explicit TTableHVAR(const TTag& aTableTag) : TStreamTable(aTableTag) { CheckTag("HVAR"); }
    FOUNDATION_CLASS(TTableHVAR);
};

} // namespace fontengine
