// Any table the model does not recognise: its bytes are kept and written back unchanged.
#pragma once

#include "fontengine/model/tables/tablestream.h"

namespace fontengine {

class TTableUnknown : public TTableStream {
public:
    using TTableStream::TTableStream;
    FOUNDATION_CLASS(TTableUnknown);
};

} // namespace fontengine
