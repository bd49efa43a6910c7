// The glyph data table (glyf), kept as raw bytes; the importer reads each glyph's record at the
// offsets loca gives.
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TTableGlyf : public TStreamTable {
public:
    explicit TTableGlyf(const TTag& aTableTag) : TStreamTable(aTableTag) { CheckTag("glyf"); }
    FOUNDATION_CLASS(TTableGlyf);
};

} // namespace fontengine
