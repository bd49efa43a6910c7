// The fvar table, held as the bytes of the font for the variation importer.
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TTableFvar : public TStreamTable {
public:
    explicit TTableFvar(const TTag& aTableTag) : TStreamTable(aTableTag) { CheckTag("fvar"); }
    FOUNDATION_CLASS(TTableFvar);
};

} // namespace fontengine
