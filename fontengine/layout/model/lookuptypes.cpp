/*
 * Answers questions about a lookup type code, by fixed code ranges for its table and by searching
 * one small array for its OpenType number, name and icon. The number functions test the range
 * before they use a row, so ranges and rows must be changed together.
 */
#include "fontengine/layout/model/lookuptypes.h"

namespace fontengine {

namespace {

struct TLookupTypeRow {
    TLookupTypeCode Code;
    const char* Name;
    int OpenTypeNumber;
    int Icon;
};

// The codes do not follow the OpenType numbering: MarkToBase is code 3 but GPOS type 4.
const TLookupTypeRow cLookupTypes[] = {
    {0, "Unknown", 0, 3},
    {1, "SingleAdjustment", 1, 4},
    {2, "PairAdjustment", 2, 5},
    {3, "MarkToBase", 4, 6},
    {4, "MarkToMark", 6, 7},
    {5, "ChainedContextPositioning", 8, 10},
    {6, "MarkToLigature", 5, 8},
    {7, "CursiveAttachment", 3, 9},
    {8, "ContextPositioning", 7, 3},
    {11, "SingleSubstitution", 1, 11},
    {12, "MultipleSubstitution", 2, 12},
    {13, "Alternate", 3, 13},
    {14, "Ligature", 4, 14},
    {15, "ChainingContext", 6, 15},
    {16, "Context", 5, 3},
    {17, "ReverseChainingContext", 8, 3},
    {255, "Extension", 0, 3},
};

const TLookupTypeRow* Row(TLookupTypeCode aCode) {
    for (const auto& row : cLookupTypes)
        if (row.Code == aCode) return &row;
    return nullptr;
}

} // namespace

bool IsGPOSLookupType(TLookupTypeCode aCode) {
    return aCode >= 1 && aCode <= 8;
}

bool IsGSUBLookupType(TLookupTypeCode aCode) {
    return aCode >= 11 && aCode <= 17;
}

bool IsUndefinedLookupType(TLookupTypeCode aCode) {
    return aCode == 0;
}

bool IsContextLookupType(TLookupTypeCode aCode) {
    return aCode == 5 || aCode == 8 || aCode == 15 || aCode == 16 || aCode == 17;
}

int GPOSLookupTypeNumber(TLookupTypeCode aCode) {
    // The row needs no null check, because each code from 1 to 8 has one.
    return IsGPOSLookupType(aCode) ? Row(aCode)->OpenTypeNumber : 0;
}

int GSUBLookupTypeNumber(TLookupTypeCode aCode) {
    return IsGSUBLookupType(aCode) ? Row(aCode)->OpenTypeNumber : 0;
}

int OpenTypeLookupTypeNumber(TLookupTypeCode aCode) {
    return IsGPOSLookupType(aCode) ? GPOSLookupTypeNumber(aCode) : GSUBLookupTypeNumber(aCode);
}

// Code 6 gives 0 and 5, code 14 gives 1 and 4; codes 0 and 255 belong to neither range and give 1
// and 0.
void SplitLookupType(TLookupTypeCode aCode, int& aTableFlag, int& aNumber) {
    aTableFlag = IsGPOSLookupType(aCode) ? 0 : 1;
    aNumber = OpenTypeLookupTypeNumber(aCode);
}

std::string LookupTypeName(TLookupTypeCode aCode) {
    const auto* row = Row(aCode);
    return row ? row->Name : "";
}

int LookupTypeImageIndex(TLookupTypeCode aCode) {
    const auto* row = Row(aCode);
    // A code without a row gets icon 3, the same as Unknown, which makes index 183.
    return LayoutImageIndex(row ? row->Icon : 3);
}

} // namespace fontengine
