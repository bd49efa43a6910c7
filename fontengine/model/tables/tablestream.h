// Raw tables that the in-memory font keeps beyond the import and writes into its project and undo
// streams.
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TTableStream : public TFontTable {
public:
    using TFontTable::TFontTable;
    FOUNDATION_CLASS(TTableStream);

    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    // A native int32 byte count, then the bytes.
    void LoadFromStreamEx(TStream& aStream);
    void SaveToStreamEx(TStream& aStream) const;
    TMemoryStream& Stream() { return fStream; }
    const TMemoryStream& Stream() const { return fStream; }

private:
    TMemoryStream fStream;
};

} // namespace fontengine
