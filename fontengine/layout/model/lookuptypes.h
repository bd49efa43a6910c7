// The lookup type codes: one byte naming a lookup's kind inside the layout model (GPOS 1 to 8,
// GSUB 11 to 17, 255 extension, 0 a placeholder of an unsupported type), with its name, its
// OpenType table and lookup type number, and its icon.
#pragma once

#include <cstdint>
#include <string>

namespace fontengine {

using TLookupTypeCode = uint8_t;

enum TLookupType { ltGPOS, ltGSUB };

bool IsGPOSLookupType(TLookupTypeCode aCode);
bool IsGSUBLookupType(TLookupTypeCode aCode);
bool IsUndefinedLookupType(TLookupTypeCode aCode);
bool IsContextLookupType(TLookupTypeCode aCode);
// The OpenType lookup type of the code's table; 0 for codes of the other table.
int GPOSLookupTypeNumber(TLookupTypeCode aCode);
int GSUBLookupTypeNumber(TLookupTypeCode aCode);
int OpenTypeLookupTypeNumber(TLookupTypeCode aCode);
// Table flag 0 with the GPOS number for GPOS codes, else flag 1 with the GSUB number.
void SplitLookupType(TLookupTypeCode aCode, int& aTableFlag, int& aNumber);
// Empty for codes without a name.
std::string LookupTypeName(TLookupTypeCode aCode);
inline int LayoutImageIndex(int aIcon) {
    return aIcon + 180;
}
int LookupTypeImageIndex(TLookupTypeCode aCode);

} // namespace fontengine
