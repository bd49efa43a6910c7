// The lookup classes by table and OpenType lookup type, through which the GSUB and GPOS readers
// create lookups, and the read context with which a subtable reads its own bytes.
//
// Nothing registers itself at static start-up: the lookup kinds register through an explicit call
// (the substitution and positioning lookups each through one function of their own, the readers'
// extension and unknown lookups through RegisterReaderLookupClasses), made once before fonts load.
// A type that nothing registered reads through the stand-in that the readers register for it.
#pragma once

#include "fontengine/layout/model/featureset.h"
#include "foundation/bytereader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace fontengine {

class TItemVariationStore;
class TFontMaster;

// Raised when a table asks for more work than its size can justify; it ends the whole table, and
// the font is refused as a damaged one.
FOUNDATION_EXCEPTION(ETableWorkLimit, EOTLFTableReaderException);

// One GSUB or GPOS table's bytes, and what a subtable needs besides them while it reads: the font's
// glyph count, the GDEF classes, the item variation store and a way to report warnings. Offsets
// are from the table's first byte.
class TLayoutReadContext {
public:
    using TWarningHandler = std::function<void(const std::string&)>;

    TLayoutReadContext(TOpenTypeFeatureSet& aFeatureSet, TLookupType aTable, std::string aBytes);
    TLayoutReadContext(const TLayoutReadContext&) = delete;
    TLayoutReadContext& operator=(const TLayoutReadContext&) = delete;

    TOpenTypeFeatureSet& FeatureSet() const { return fFeatureSet; }
    TLookupType Table() const { return fTable; }
    // The table in a stream of its own: position 0 is the table's first byte.
    TOpenTypeFeatureFontStream& Stream() { return fStream; }
    int64_t Size() const { return int64_t(fBytes->size()); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(fBytes->data()); }
    // The table's bytes through the one bounded reader (platform/bytereader.h); its U16At and U32At
    // read a field that does not fit as zero.
    foundation::TByteReader Reader() const { return foundation::TByteReader(Data(), fBytes->size()); }
    // The same bytes, for objects that keep them after the reader is gone.
    const std::shared_ptr<const std::string>& SharedBytes() const { return fBytes; }

    // Whether aCount records of aItemSize bytes from aOffset lie inside the table. Inline, as the
    // readers ask it for nearly every record.
    bool Fits(int64_t aOffset, int64_t aCount, int64_t aItemSize = 1) const {
        const int64_t size = Size();
        if (aOffset < 0 || aCount < 0 || aItemSize < 0 || aOffset > size) return false;
        int64_t bytes = 0;
        return aItemSize == 0 ||
               (!__builtin_mul_overflow(aCount, aItemSize, &bytes) && bytes <= size - aOffset);
    }
    // Raises EOTLFTableReaderException when they do not: a count that the table cannot hold fails
    // before anything is allocated for it.
    void Require(int64_t aOffset, int64_t aCount, int64_t aItemSize = 1) const {
        if (!Fits(aOffset, aCount, aItemSize)) [[unlikely]]
            RaiseEndsEarly(aOffset, aCount, aItemSize);
    }

    // The font's glyph count; 0 without a font.
    int GlyphCount() const;
    bool ValidGlyphId(int aGlyphId) const { return aGlyphId >= 0 && aGlyphId < GlyphCount(); }
    // Mark attachment classes (entry 0 the placeholder) and mark filtering sets, as GDEF filled them.
    TGlyphClassReferenceList& AttachClasses() const { return fFeatureSet.AttachClasses(); }
    TGlyphClassReferenceList& FilterClasses() const { return fFeatureSet.FilterClasses(); }
    // The font's item variation store; null without a font.
    TItemVariationStore* VariationStore() const;

    // Charges work that the table's counts ask for (records read, classes built) against a budget
    // in proportion to the table's size, so that subtables shared by many lookups or records
    // multiplied by class counts cannot keep a reader busy; raises ETableWorkLimit past it.
    void Spend(int64_t aUnits);
    // While it lives, the readers of this thread also end their table (ETableWorkLimit) as soon
    // as aStopRequested answers true: a font loader that is told to stop need not wait for them.
    class TStopScope {
    public:
        explicit TStopScope(const std::function<bool()>& aStopRequested);
        ~TStopScope();
        TStopScope(const TStopScope&) = delete;
        TStopScope& operator=(const TStopScope&) = delete;

    private:
        const std::function<bool()>* fPrevious;
    };

    // What the variable anchors of one item variation data share: its region locations without
    // repeats, the font master at each (forced in that order) and the data's region scalars at
    // each, found at the first anchor that names the data and kept while the table is read.
    struct TAnchorVariations {
        std::vector<const TVarTuple*> Tuples;
        std::vector<const TFontMaster*> Masters;
        // Tuple by tuple, one scalar per region of the data.
        std::vector<double> Scalars;
        size_t Regions = 0;
    };
    const TAnchorVariations& AnchorVariations(uint16_t aOuter);
    // The same for anchors whose x and y vary in two different data: the locations of both
    // (those of aOuterX first, as the store lists their regions, without repeats), the master at
    // each (forced in that order) and each data's region scalars there, tuple by tuple.
    struct TAnchorVariationPair {
        std::vector<const TVarTuple*> Tuples;
        std::vector<const TFontMaster*> Masters;
        std::vector<double> ScalarsX, ScalarsY;
        size_t RegionsX = 0, RegionsY = 0;
    };
    const TAnchorVariationPair& AnchorVariations(uint16_t aOuterX, uint16_t aOuterY);

    // Reports a problem that does not stop the reading: to the handler when one is set, else to
    // the warning collector.
    void Warning(const std::string& aMessage) const;
    void SetWarningHandler(TWarningHandler aHandler) { fOnWarning = std::move(aHandler); }

    // How many extension subtables enclose the subtable being read; inside one, the extension type
    // reads as an unknown type, so extensions never nest.
    int ExtensionDepth() const { return fExtensionDepth; }
    class TExtensionScope {
    public:
        explicit TExtensionScope(TLayoutReadContext& aContext) : fContext(aContext) {
            ++fContext.fExtensionDepth;
        }
        ~TExtensionScope() { --fContext.fExtensionDepth; }
        TExtensionScope(const TExtensionScope&) = delete;
        TExtensionScope& operator=(const TExtensionScope&) = delete;

    private:
        TLayoutReadContext& fContext;
    };

private:
    [[noreturn]] static void RaiseEndsEarly(int64_t aOffset, int64_t aCount, int64_t aItemSize);
    TOpenTypeFeatureSet& fFeatureSet;
    TLookupType fTable;
    std::shared_ptr<const std::string> fBytes;
    TOpenTypeFeatureFontStream fStream;
    TWarningHandler fOnWarning;
    int fExtensionDepth = 0;
    std::vector<std::unique_ptr<TAnchorVariations>> fAnchorVariations;
    std::map<std::pair<uint16_t, uint16_t>, std::unique_ptr<TAnchorVariationPair>> fAnchorVariationPairs;
    int64_t fWorkLeft = 0;
    int64_t fContextReadsLeft = 0;

public:
    // The rule reads of all the table's context subtables together: a rule set shared by many
    // subtables is read again for each. Charges aUnits; false once spent, so that each further
    // subtable is dropped as a damaged one and the rest of the table stays.
    bool SpendContextReads(int64_t aUnits) {
        fContextReadsLeft -= std::max<int64_t>(aUnits, 0);
        return fContextReadsLeft >= 0;
    }
};

// The one Coverage table reader of every lookup kind: the table at aOffset, its glyphs charged
// against the context's work budget. Raises EOTLFTableReaderException on an offset outside the
// table; the stream is left after the Coverage table.
void ReadCoverageAt(TLayoutReadContext& aContext, int64_t aOffset, TOpenTypeCoverageTable& aCoverage);

// The table of lookup classes by table and OpenType lookup type.
class TLookupRegistry {
public:
    // The extension lookup type of a table: GSUB 7, GPOS 9.
    static uint16_t ExtensionType(TLookupType aTable) { return aTable == ltGSUB ? 7 : 9; }
    // Whether the OpenType specification defines aType for aTable (the extension type included).
    static bool IsDefinedType(TLookupType aTable, uint16_t aType);

    // Makes aClass the class that the readers create for lookup type aType of aTable; it replaces
    // an earlier class, a stand-in included. When aTypeCode is not 0, aClass also becomes the class
    // that the feature set creates for that type code (TOpenTypeFeatureSet::AddLookup).
    static void Register(TLookupType aTable, uint16_t aType, const TAbstractFeatureSetLookupClass& aClass,
                         TLookupTypeCode aTypeCode = 0);
    // A class for a type that has no class yet; a later Register replaces it, and it never
    // replaces a registered class.
    static void RegisterStandIn(TLookupType aTable, uint16_t aType,
                                const TAbstractFeatureSetLookupClass& aClass);
    // The class of lookups of a type that the program does not read (type code 0).
    static void RegisterUnknown(TLookupType aTable, const TAbstractFeatureSetLookupClass& aClass);
    // Forgets the class of that type, stand-in or not (for tests that register their own).
    static void Unregister(TLookupType aTable, uint16_t aType);

    // The registered class or stand-in of the type; null when there is none.
    static const TAbstractFeatureSetLookupClass* Find(TLookupType aTable, uint16_t aType);
    // Whether the class of the type is a stand-in.
    static bool IsStandIn(TLookupType aTable, uint16_t aType);
    // The class the readers create: the type's class, or the unknown class for a type without one
    // and, when aInsideExtension, for the extension type. Raises EOTLFTableReaderException when not
    // even an unknown class is registered.
    static const TAbstractFeatureSetLookupClass& LookupClassForType(TLookupType aTable, uint16_t aType,
                                                                    bool aInsideExtension = false);
    // A new lookup of that class for aFeatureSet, in no list.
    static TAbstractFeatureSetLookup* CreateLookup(TOpenTypeFeatureSet* aFeatureSet, TLookupType aTable,
                                                   uint16_t aType, bool aInsideExtension = false);
};

// The readers' names for the table's class question.
inline const TAbstractFeatureSetLookupClass& GetGSUBLookupType(uint16_t aType,
                                                               bool aInsideExtension = false) {
    return TLookupRegistry::LookupClassForType(ltGSUB, aType, aInsideExtension);
}
inline const TAbstractFeatureSetLookupClass& GetGPOSLookupType(uint16_t aType,
                                                               bool aInsideExtension = false) {
    return TLookupRegistry::LookupClassForType(ltGPOS, aType, aInsideExtension);
}

} // namespace fontengine
