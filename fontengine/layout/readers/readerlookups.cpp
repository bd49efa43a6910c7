#include "fontengine/layout/readers/readerlookups.h"

#include "fontengine/base/streamhelpers.h"


namespace fontengine {

// ---- Extension lookups ---------------------------------------------------------------------------

TAbstractExtensionLookup::~TAbstractExtensionLookup() = default;

const TAbstractFeatureSetLookupSubClass* TAbstractExtensionLookup::GetSubTableClass() const {
    return &SubTableClassOf<TAbstractExtensionLookupSub>();
}

// The cast also gives null for a subtable without a parent, so that case raises too.
TAbstractExtensionLookup& TAbstractExtensionLookupSub::Extension() const {
    auto* extension = dynamic_cast<TAbstractExtensionLookup*>(Parent());
    if (!extension) throw EOTLFTableReaderException("Extension subtable outside an extension lookup");
    return *extension;
}

// The first subtable's type decides the inner lookup; later calls return the one already made. For
// an unknown type the result is null, which tells the callers to read nothing.
TAbstractFeatureSetLookup* TAbstractExtensionLookupSub::ForceTable(uint16_t aType) {
    auto& extension = Extension();
    if (!extension.fTable) extension.fTable.reset(extension.GetLookupClassForType(aType).Create(FeatureSet()));
    return extension.fTable->IsUnknown() ? nullptr : extension.fTable.get();
}

// The subtable joins the lookup before it is read and is taken out again if reading throws, so no
// half-read subtable stays behind. aRead returns the position where it stopped: a start of 200 and
// an end of 260 add 60 bytes to the size.
template <class F>
void TAbstractExtensionLookupSub::ReadWrapped(TAbstractFeatureSetLookup& aTable, int64_t aStart, F aRead) {
    auto* sub = aTable.AddSubTable();
    int64_t end = aStart;
    try {
        end = aRead(*sub);
    } catch (...) {
        aTable.SubTables().Remove(sub);
        throw;
    }
    if (end > aStart) Extension().fInfoOrgStreamSize += int32_t(end - aStart);
}

void TAbstractExtensionLookupSub::LoadFromFontStream(TOpenTypeFeatureFontStream& aStream) {
    // The offset counts from the start of the extension subtable, so the position is taken before
    // the format is read. A start of 1000 and an offset of 500 lead to 1500.
    const int64_t start = aStream.Position();
    ReadUInt16BE(aStream);
    const uint16_t type = ReadUInt16BE(aStream);
    const uint32_t offset = ReadUInt32BE(aStream);
    auto* table = ForceTable(type);
    if (!table) return;
    ReadWrapped(*table, start + offset, [&](TAbstractFeatureSetLookupSub& aSub) {
        aStream.SetPosition(start + offset);
        aSub.LoadFromFontStream(aStream);
        return aStream.Position();
    });
}

void TAbstractExtensionLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    const uint16_t type = aContext.Reader().U16At(aOffset + 2);
    const int64_t start = aOffset + aContext.Reader().U32At(aOffset + 4);
    auto* table = ForceTable(type);
    if (!table) return;
    // A named local, so the scope covers the whole inner read and ends even when that read throws.
    TLayoutReadContext::TExtensionScope scope(aContext);
    ReadWrapped(*table, start, [&](TAbstractFeatureSetLookupSub& aSub) {
        // If the inner read never moves the stream, the end equals the start and no size is added.
        aContext.Stream().SetPosition(start);
        aSub.LoadFromTable(aContext, start);
        return aContext.Stream().Position();
    });
}

// ---- Stand-ins -----------------------------------------------------------------------------------

void TRawLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    // The two bytes of the format must be there. This also keeps the offset within the bytes for
    // the later substr.
    aContext.Require(aOffset, 1, 2);
    fBytes = aContext.SharedBytes();
    fOffset = aOffset;
    fFormat = aContext.Reader().U16At(aOffset);
    aContext.Stream().SetPosition(aOffset + 2);
}

// The view runs to the end of the whole table, not of the subtable, whose length is not worked
// out. It is empty before loading.
std::string_view TRawLookupSub::Bytes() const {
    if (!fBytes) return {};
    return std::string_view(*fBytes).substr(size_t(fOffset));
}

// ---- Registration --------------------------------------------------------------------------------

namespace {

// The type codes that the OpenType lookup types read as; plain context lookups take the chained
// codes, and 0 marks the extension type.
constexpr TLookupTypeCode cGSUBCodes[] = {0, 11, 12, 13, 14, 15, 15, 0, 17};
// The index is the OpenType lookup type: GPOS type 3 reads as code 7, and types 7 and 8 both as 5.
constexpr TLookupTypeCode cGPOSCodes[] = {0, 1, 2, 7, 3, 6, 4, 5, 5, 0};

template <TLookupTypeCode Code> const TAbstractFeatureSetLookupClass& StandIn() {
    return LookupClassOf<TRawLookup<Code>>();
}

// Turns a run-time code into a class chosen at compile time. Codes without a case fall to 17, so a
// new code in the tables above needs its own case, and callers must filter out 0.
const TAbstractFeatureSetLookupClass& StandInForCode(TLookupTypeCode aCode) {
    switch (aCode) {
    case 1: return StandIn<1>();
    case 2: return StandIn<2>();
    case 3: return StandIn<3>();
    case 4: return StandIn<4>();
    case 5: return StandIn<5>();
    case 6: return StandIn<6>();
    case 7: return StandIn<7>();
    case 11: return StandIn<11>();
    case 12: return StandIn<12>();
    case 13: return StandIn<13>();
    case 14: return StandIn<14>();
    case 15: return StandIn<15>();
    default: return StandIn<17>();
    }
}

} // namespace

void RegisterReaderLookupClasses() {
    TLookupRegistry::RegisterUnknown(ltGSUB, LookupClassOf<TGSUBUnknownLookup>());
    TLookupRegistry::RegisterUnknown(ltGPOS, LookupClassOf<TGPOSUnknownLookup>());
    TLookupRegistry::Register(ltGSUB, TLookupRegistry::ExtensionType(ltGSUB),
                              LookupClassOf<TGSUBExtensionLookup>());
    TLookupRegistry::Register(ltGPOS, TLookupRegistry::ExtensionType(ltGPOS),
                              LookupClassOf<TGPOSExtensionLookup>());
    for (uint16_t type = 1; type < std::size(cGSUBCodes); ++type)
        if (cGSUBCodes[type]) TLookupRegistry::RegisterStandIn(ltGSUB, type, StandInForCode(cGSUBCodes[type]));
    for (uint16_t type = 1; type < std::size(cGPOSCodes); ++type)
        if (cGPOSCodes[type]) TLookupRegistry::RegisterStandIn(ltGPOS, type, StandInForCode(cGPOSCodes[type]));
}

} // namespace fontengine
