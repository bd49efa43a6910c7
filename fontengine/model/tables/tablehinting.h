// The TrueType instruction tables (cvt, fpgm, prep), kept raw in the in-memory font's hinting list.
#pragma once

#include "fontengine/model/tables/tablestream.h"

namespace fontengine {

class TTableHinting : public TTableStream {
public:
    using TTableStream::TTableStream;
    FOUNDATION_CLASS(TTableHinting);
};

} // namespace fontengine
