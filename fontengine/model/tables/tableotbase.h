// The layout tables GSUB, GPOS and GDEF, held as the bytes of the font for the layout reader.
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TTableOTBase : public TFontTable {
public:
    using TFontTable::TFontTable;
    FOUNDATION_CLASS(TTableOTBase);
    // Appends the whole content of aStream, whatever its position.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    bool IsEmpty() const override { return MemorySize(fData) == 0; }
    // The aLength bytes from aStream's position.
    virtual void CopyFrom(TStream& aStream, int64_t aLength);
    TMemoryStream& Data() { return fData; }
    const TMemoryStream& Data() const { return fData; }

private:
    TMemoryStream fData;
};

class TTableGSUB : public TTableOTBase {
public:
    explicit TTableGSUB(const TTag& aTableTag) : TTableOTBase(aTableTag) { CheckTag("GSUB"); }
    FOUNDATION_CLASS(TTableGSUB);
    int32_t MaxContext() const { return fMaxContext; }

private:
    int32_t fMaxContext = 0;
};

class TTableGPOS : public TTableOTBase {
public:
    explicit TTableGPOS(const TTag& aTableTag) : TTableOTBase(aTableTag) { CheckTag("GPOS"); }
    FOUNDATION_CLASS(TTableGPOS);
    int32_t MaxContext() const { return fMaxContext; }

private:
    int32_t fMaxContext = 0;
};

class TTableGDEF : public TTableOTBase {
public:
    explicit TTableGDEF(const TTag& aTableTag) : TTableOTBase(aTableTag) { CheckTag("GDEF"); }
    FOUNDATION_CLASS(TTableGDEF);
};

} // namespace fontengine
