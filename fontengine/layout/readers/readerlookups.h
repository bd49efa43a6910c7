// The lookup classes that exist for the table readers' sake: extension lookups, which gather the
// subtables they point to into a lookup of the wrapped type that then takes their place; unknown
// lookups, placeholders of types the program does not read; and stand-ins, which keep the raw
// subtables of a defined type whose lookup class is not registered.
#pragma once

#include "fontengine/layout/model/lookupregistry.h"

#include <memory>
#include <string>

namespace fontengine {

// ---- Extension lookups ---------------------------------------------------------------------------

class TAbstractExtensionLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TAbstractExtensionLookup);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    // The wrapped lookup is handed to the feature set by the reader; a lookup never taken over
    // goes with the extension lookup.
    ~TAbstractExtensionLookup() override;

    TAbstractFeatureSetLookup* Table() const { return fTable.get(); }
    // Hands the wrapped lookup over; the extension lookup no longer frees it.
    TAbstractFeatureSetLookup* ReleaseTable() { return fTable.release(); }
    int32_t InfoOrgStreamSize() const { return fInfoOrgStreamSize; }

    TLookupTypeCode GetLookupType() const override { return 255; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override;
    // The wrapped class for a lookup type of the table; inside an extension the extension type
    // counts as unknown, so extensions never nest.
    virtual const TAbstractFeatureSetLookupClass& GetLookupClassForType(uint16_t aType) const = 0;

private:
    friend class TAbstractExtensionLookupSub;
    std::unique_ptr<TAbstractFeatureSetLookup> fTable;
    int32_t fInfoOrgStreamSize = 0;
};

// One ExtensionSubstFormat1 or ExtensionPosFormat1 subtable; it stays empty, its data goes into the
// wrapped lookup.
class TAbstractExtensionLookupSub : public TAbstractFeatureSetLookupSub {
public:
    FOUNDATION_CLASS(TAbstractExtensionLookupSub);
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;

    void LoadFromFontStream(TOpenTypeFeatureFontStream& aStream) override;
    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    void SaveToFontStream(TOpenTypeFeatureFontStream&, TTableOptimizer*) override {}
    void BreakClass(TGlyphClass*) override {}
    void RemoveClass(TGlyphClass*) override {}
    void BuildExplorer(TOTLFExplorerBase*, TGlyphContainer*, TGlyphClass*) override {}

private:
    TAbstractExtensionLookup& Extension() const;
    // The wrapped lookup, made from the first subtable's type; null when it is of unknown type.
    TAbstractFeatureSetLookup* ForceTable(uint16_t aType);
    // Reads the wrapped subtable with aRead; a subtable that raises is taken out again.
    template <class F> void ReadWrapped(TAbstractFeatureSetLookup& aTable, int64_t aStart, F aRead);
};

class TGSUBExtensionLookup : public TAbstractExtensionLookup {
public:
    FOUNDATION_CLASS(TGSUBExtensionLookup);
    using TAbstractExtensionLookup::TAbstractExtensionLookup;
    const TAbstractFeatureSetLookupClass& GetLookupClassForType(uint16_t aType) const override {
        return GetGSUBLookupType(aType, true);
    }
};

class TGPOSExtensionLookup : public TAbstractExtensionLookup {
public:
    FOUNDATION_CLASS(TGPOSExtensionLookup);
    using TAbstractExtensionLookup::TAbstractExtensionLookup;
    const TAbstractFeatureSetLookupClass& GetLookupClassForType(uint16_t aType) const override {
        return GetGPOSLookupType(aType, true);
    }
};

// ---- Unknown lookups -----------------------------------------------------------------------------

class TUnknownLookupSub : public TAbstractFeatureSetLookupSub {
public:
    FOUNDATION_CLASS(TUnknownLookupSub);
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    void BreakClass(TGlyphClass*) override {}
    void RemoveClass(TGlyphClass*) override {}
    void BuildExplorer(TOTLFExplorerBase*, TGlyphContainer*, TGlyphClass*) override {}
};

class TGSUBUnknownLookupSub : public TUnknownLookupSub {
public:
    FOUNDATION_CLASS(TGSUBUnknownLookupSub);
    using TUnknownLookupSub::TUnknownLookupSub;
};

class TGPOSUnknownLookupSub : public TUnknownLookupSub {
public:
    FOUNDATION_CLASS(TGPOSUnknownLookupSub);
    using TUnknownLookupSub::TUnknownLookupSub;
};

// Type code 0 is what IsUnknown tests; the table the lookup came from is kept for IsGSUB/IsGPOS.
class TGSUBUnknownLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TGSUBUnknownLookup);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupTypeCode GetLookupType() const override { return 0; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGSUBUnknownLookupSub>();
    }
    bool IsGSUB() const override { return true; }
};

class TGPOSUnknownLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TGPOSUnknownLookup);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupTypeCode GetLookupType() const override { return 0; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGPOSUnknownLookupSub>();
    }
    bool IsGPOS() const override { return true; }
};

// ---- Stand-ins -----------------------------------------------------------------------------------

// A subtable kept as the bytes it was read from: the table's bytes and the subtable's offset.
class TRawLookupSub : public TAbstractFeatureSetLookupSub {
public:
    FOUNDATION_CLASS(TRawLookupSub);
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;

    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    int64_t Offset() const { return fOffset; }
    uint16_t Format() const { return fFormat; }
    // The table bytes from the subtable's start on.
    std::string_view Bytes() const;

    void BreakClass(TGlyphClass*) override {}
    void RemoveClass(TGlyphClass*) override {}
    void BuildExplorer(TOTLFExplorerBase*, TGlyphContainer*, TGlyphClass*) override {}

protected:
    bool GetEmpty() const override { return !fBytes; }

private:
    std::shared_ptr<const std::string> fBytes;
    int64_t fOffset = 0;
    uint16_t fFormat = 0;
};

// A lookup of a defined type whose class nothing registered: it answers the type's code and keeps
// its subtables raw.
template <TLookupTypeCode Code> class TRawLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TRawLookup);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupTypeCode GetLookupType() const override { return Code; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TRawLookupSub>();
    }
};

// Registers the extension and unknown lookups of both tables and a stand-in for every defined type
// that has no class yet. The readers call it; calling it again only brings back stand-ins that
// were unregistered.
void RegisterReaderLookupClasses();

} // namespace fontengine
