// The MVAR table, held as the bytes of the font for the variation importer.
#pragma once

#include "fontengine/model/base/tablebase.h"

namespace fontengine {

class TTableMVAR : public TStreamTable {
public:
    explicit TTableMVAR(const TTag& aTableTag) : TStreamTable(aTableTag) { CheckTag("MVAR"); }
    const char* ClassName() const override { return "TTableMVAR"; }
};

} // namespace fontengine
