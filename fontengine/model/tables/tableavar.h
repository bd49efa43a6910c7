// The avar table, held as the bytes of the font for the variation importer.
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TTableAvar : public TStreamTable {
public:
    explicit TTableAvar(const TTag& aTableTag) : TStreamTable(aTableTag) { CheckTag("avar"); }
    FOUNDATION_CLASS(TTableAvar);
};

} // namespace fontengine
