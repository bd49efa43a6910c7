// The source text of the VOLT layout tool (TSIV), held as lines; it is never written back.
#pragma once

#include "fontengine/base/tablebase.h"

#include <string>
#include <vector>

namespace fontengine {

class TTableTSIV : public TFontTable {
public:
    using TFontTable::TFontTable;
    FOUNDATION_CLASS(TTableTSIV);
    // UTF-8 or UTF-16 with a byte-order mark, otherwise the system code page.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream&) const override {}
    const std::vector<std::string>& Data() const { return fData; }

private:
    std::vector<std::string> fData;
};

} // namespace fontengine
