// The gvar table, held as the bytes of the font for the variation importer.
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TTableGvar : public TStreamTable {
public:
    explicit TTableGvar(const TTag& aTableTag) : TStreamTable(aTableTag) { CheckTag("gvar"); }
    FOUNDATION_CLASS(TTableGvar);
};

} // namespace fontengine
