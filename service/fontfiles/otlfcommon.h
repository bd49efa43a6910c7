// The feature lists of the layout tables GSUB and GPOS; nothing else of them is read.
#pragma once

#include "service/fontfiles/tables.h"

#include <vector>

namespace service {

class TSFNTOtlfCommonTable : public TSFNTTable {
public:
    using TSFNTTable::TSFNTTable;
    bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) override;
    // Tags in record order, duplicates kept; first character in the lowest byte.
    const std::vector<uint32_t>& Features() const { return fFeatures; }

private:
    std::vector<uint32_t> fFeatures;
};

class TSFNTGsubTable : public TSFNTOtlfCommonTable {
public:
    static constexpr uint32_t Signature = MakeSfntTag("GSUB");
    using TSFNTOtlfCommonTable::TSFNTOtlfCommonTable;
    uint32_t GetSignature() const override { return Signature; }
};

class TSFNTGposTable : public TSFNTOtlfCommonTable {
public:
    static constexpr uint32_t Signature = MakeSfntTag("GPOS");
    using TSFNTOtlfCommonTable::TSFNTOtlfCommonTable;
    uint32_t GetSignature() const override { return Signature; }
};

} // namespace service
