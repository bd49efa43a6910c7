/*
 * Turns the bytes of a GSUB or GPOS table into the lookups, features, scripts and feature
 * variations of a feature set. The table is first copied whole into a read context, and the lists
 * are then read from it by offset. Lookups come first, then features, scripts and variations,
 * because each list names entries of earlier ones by index. Lookup indexes are resolved through
 * fLookupList, which keeps a null entry for a lookup that gave nothing, and feature indexes are
 * shifted by the number of features the set held before. A set that already has scripts is merged
 * into, so a second table can complete the first.
 */
#include "fontengine/layout/readers/featuresetreader.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featureparams.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/readers/readerlookups.h"
#include "fontengine/model/fontcontainer.h"

namespace fontengine {

namespace {

template <class TTag> TTag TagFromSignature(uint32_t aSignature) {
    return TTag::FromSignature(aSignature);
}

// Blanks and control characters trimmed away leave nothing.
bool TagIsBlank(uint32_t aSignature) {
    // Byte order doesn't matter here, as all four bytes must be at or below the space. Both 0 and
    // 0x20202020 are blank.
    for (int i = 0; i < 4; ++i)
        if (uint8_t(aSignature >> (8 * i)) > ' ') return false;
    return true;
}

// "ss07" gives 7 and "cv99" gives 99, while "size" gives -1 because 'z' is no digit. Callers must
// still check the range, as "ss00" gives 0.
int TagNumber(const TOpenTypeFeatureTagRec& aTag) {
    const char a = aTag.Tag[2], b = aTag.Tag[3];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

bool TagStarts(const TOpenTypeFeatureTagRec& aTag, const char* aPrefix) {
    return aTag.Tag[0] == aPrefix[0] && aTag.Tag[1] == aPrefix[1];
}

} // namespace

// A lookup listed twice has two entries with the same offset, and the first one is returned. The
// entry found may hold a null lookup.
const TReaderLookup* TReaderLookupList::FindByOffset(int32_t aOffset) const {
    for (const auto& item : fItems)
        if (item.fOffset == aOffset) return &item;
    return nullptr;
}

// The feature set is kept as a plain pointer that every load dereferences, so it must outlive
// them. The lookup classes are registered here because GetLookupClass asks the registry for them.
TOpenTypeFeatureSetReader::TOpenTypeFeatureSetReader(TOpenTypeFeatureSet* aFeatureSet, TLookupType aTable)
    : fFeatureSet(aFeatureSet), fTable(aTable) {
    RegisterReaderLookupClasses();
}

// Pads on the left to the four characters of a tag: 7 gives "___7" and 123 gives "_123". A longer
// number keeps its first four digits.
TOpenTypeFeatureTagRec TOpenTypeFeatureSetReader::MakeTagFromIndex(int aIndex) {
    std::string text = std::to_string(aIndex);
    while (text.size() < 4)
        text.insert(text.begin(), '_');
    return TOpenTypeFeatureTagRec(text.substr(0, 4).c_str());
}

void TOpenTypeFeatureSetReader::LoadFromStream(foundation::TStream& aStream, int64_t aLength) {
    const int64_t available = Remaining(aStream);
    // A negative length means the rest of the stream, and a length past the end is cut to what
    // remains.
    const int64_t length = aLength < 0 ? available : std::min(aLength, available);
    std::string bytes(size_t(std::max<int64_t>(length, 0)), '\0');
    if (!bytes.empty()) aStream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    LoadFromBytes(std::move(bytes));
}

void TOpenTypeFeatureSetReader::LoadFromBytes(std::string aBytes) {
    // These are taken before anything is added. With 12 features already in the set, feature 3 of
    // this table is found at 15. The script check must also come first, since it tells an earlier
    // table's scripts from the ones this load adds.
    fFeatureOffset = fFeatureSet->Features().Count();
    fLookupOffset = fFeatureSet->Lookups().Count();
    fScriptLangCheck = fFeatureSet->Scripts().Count() > 0;
    fContext = std::make_unique<TLayoutReadContext>(*fFeatureSet, fTable, std::move(aBytes));
    // Every subtable needs an offset record of two bytes; twice that covers lookups listed twice.
    fSubTableBudget = std::max<int64_t>(4096, fContext->Size());

    const uint16_t major = fContext->Reader().U16At(0), minor = fContext->Reader().U16At(2);
    // Only the major version stops the load, with a warning and nothing added. An unknown minor
    // version is read like 1.0.
    if (major > 1) {
        fContext->Warning(foundation::Format("Unsupported OpenType Header Version %d.%d", {major, minor}));
        return;
    }
    const uint16_t scriptList = fContext->Reader().U16At(4), featureList = fContext->Reader().U16At(6),
                   lookupList = fContext->Reader().U16At(8);
    // The 32-bit offset at byte 10 exists only in version 1.1. A 1.0 header ends there, so those
    // bytes may already belong to a list.
    const uint32_t featureVariations = major == 1 && minor == 1 ? fContext->Reader().U32At(10) : 0;
    // The header takes at least ten bytes, so a smaller offset, 0 included, names no list and the
    // list is skipped. The order of these calls matters: features need fLookupList filled, and
    // scripts and variations need the features in place.
    if (lookupList >= 10) ReadLookupList(lookupList);
    if (featureList >= 10) ReadFeatureList(featureList);
    if (scriptList >= 10) ReadScriptList(scriptList);
    if (featureVariations != 0) ReadFeatureVariations(featureVariations);
}

std::vector<uint16_t> TOpenTypeFeatureSetReader::ReadUInt16Array(int64_t aAt, int64_t aCount) const {
    // The range is checked before the vector is sized, so a count is held against the table's
    // length before memory is taken for it.
    fContext->Require(aAt, aCount, 2);
    std::vector<uint16_t> values(static_cast<size_t>(aCount));
    for (int64_t i = 0; i < aCount; ++i)
        values[size_t(i)] = fContext->Reader().U16At(aAt + 2 * i);
    return values;
}

// The first byte of the file lands in the lowest byte, unlike the big-endian numbers around it:
// "kern" gives 0x6E72656B. A tag that doesn't fit in the table gives 0, which counts as blank.
uint32_t TOpenTypeFeatureSetReader::TagAt(int64_t aAt) const {
    const uint8_t* data = fContext->Data();
    if (!fContext->Fits(aAt, 1, 4)) return 0;
    return uint32_t(data[aAt]) | uint32_t(data[aAt + 1]) << 8 | uint32_t(data[aAt + 2]) << 16 |
           uint32_t(data[aAt + 3]) << 24;
}

// Without a handler the warning is dropped. A handler that clears keepGoing turns the warning into
// an exception, so callers must leave their state consistent before calling this.
void TOpenTypeFeatureSetReader::DoWarning(const std::string& aMessage) {
    if (!OnWarning) return;
    bool keepGoing = true;
    OnWarning(aMessage, keepGoing);
    if (!keepGoing) Raise(aMessage);
}

// The table kind is part of the key because GSUB and GPOS number their lookup types separately.
const TAbstractFeatureSetLookupClass& TOpenTypeFeatureSetReader::GetLookupClass(uint16_t aType) const {
    return TLookupRegistry::LookupClassForType(fTable, aType);
}

// ---- Lookups -------------------------------------------------------------------------------------

void TOpenTypeFeatureSetReader::ReadLookupList(int64_t aAt) {
    const auto offsets = ReadUInt16Array(aAt + 2, fContext->Reader().U16At(aAt));
    auto& classes = fFeatureSet->GlyphClasses();
    // Fast glyph ids must be ended on every way out, so the catch-all ends them and passes the
    // exception on.
    classes.BeginFastGlyphId();
    try {
        for (uint16_t offset : offsets)
            ReadLookup(aAt + offset);
    } catch (...) {
        classes.EndFastGlyphId();
        throw;
    }
    classes.EndFastGlyphId();
    // Null entries are copied too, so position i stays the table's lookup index i. References are
    // resolved only after the whole list is read, because a contextual lookup may name one that
    // comes later.
    TLookupList lookups;
    for (int i = 0; i < fLookupList.Count(); ++i)
        lookups.push_back(fLookupList[i].fLookup);
    fFeatureSet->ResolveReferences(&lookups);
    fFeatureSet->MoveRevToActualLookups();
}

void TOpenTypeFeatureSetReader::ReadSubTables(TAbstractFeatureSetLookup& aLookup, int64_t aLookupAt,
                                              const std::vector<uint16_t>& aOffsets) {
    for (uint16_t offset : aOffsets) {
        // The budget is shared by all lookups of the table, which bounds the work when many
        // offsets point at the same data. With a budget of 4096, the 4096th read brings it to 0
        // and passes; the next one throws.
        if (--fSubTableBudget < 0)
            throw ETableWorkLimit("The table asks for more subtable reads than its size allows");
        auto* sub = aLookup.AddSubTable();
        try {
            // The subtable is already in the lookup when it loads, so both handlers must remove it
            // or a half-read one would stay. An ordinary failure costs just this subtable, while a
            // spent budget is passed on and ends the load.
            sub->LoadFromTable(*fContext, aLookupAt + offset);
            sub->SortItems();
        } catch (const ETableWorkLimit&) {
            aLookup.SubTables().Remove(sub);
            throw;
        } catch (const foundation::Exception& e) {
            aLookup.SubTables().Remove(sub);
            fContext->Warning(foundation::Format("Failed to load subtable! \"%s\"", {std::string(e.what())}));
        }
    }
}

// Adds one entry to fLookupList on every path that returns, null where no lookup results. Features
// and nested lookups refer to entries by position, so leaving one out would shift all later
// indexes.
void TOpenTypeFeatureSetReader::ReadLookup(int64_t aAt) {
    const int32_t at = int32_t(aAt);
    // A Lookup table listed twice is read twice and gives two lookups.
    const uint16_t type = fContext->Reader().U16At(aAt), flags = fContext->Reader().U16At(aAt + 2);
    const uint16_t subTableCount = fContext->Reader().U16At(aAt + 4);
    std::unique_ptr<TAbstractFeatureSetLookup> lookup;
    try {
        const auto offsets = ReadUInt16Array(aAt + 6, subTableCount);
        uint16_t lookupFlags = flags;
        TGlyphClass* filterClass = nullptr;
        // The set index follows the subtable offsets: with 3 subtables it lies at 6 + 2 * 3 = 12
        // bytes into the lookup. If the set doesn't exist, the flag bit is cleared so that the
        // flags don't promise a filter class that isn't there.
        if (lookupFlags & UseMarkFilteringSet) {
            const uint16_t set = fContext->Reader().U16At(aAt + 6 + 2 * int64_t(subTableCount));
            if (set < fFeatureSet->FilterClasses().Count())
                filterClass = fFeatureSet->FilterClasses()[set];
            else
                lookupFlags &= uint16_t(~UseMarkFilteringSet);
        }
        // The high byte of the flags is the mark attachment class: 0x0200 gives class 2. Class 0
        // means no such filter, and an index past the known classes also leaves the pointer null.
        const int attachType = lookupFlags >> 8;
        TGlyphClass* attachClass = attachType != 0 && attachType < fFeatureSet->AttachClasses().Count()
                                       ? fFeatureSet->AttachClasses()[attachType]
                                       : nullptr;

        lookup.reset(GetLookupClass(type).Create(fFeatureSet));
        lookup->SetFlags(lookupFlags);
        lookup->SetFilterClass(filterClass);
        lookup->SetAttachClass(attachClass);
        if (lookup->IsUnknown()) {
            fLookupList.AddLookup(at, nullptr);
            return;
        }
        ReadSubTables(*lookup, aAt, offsets);

        // An extension lookup is just a wrapper with wider offsets. The lookup inside is taken out
        // and stored in its place, and the wrapper is destroyed on return. Flags and classes were
        // set on the wrapper, so they must be copied over.
        if (auto* extension = dynamic_cast<TAbstractExtensionLookup*>(lookup.get())) {
            std::unique_ptr<TAbstractFeatureSetLookup> inner(extension->ReleaseTable());
            if (!inner) {
                fLookupList.AddLookup(at, nullptr);
                return;
            }
            inner->SetFlags(lookup->Flags());
            inner->SetFilterClass(lookup->FilterClass());
            inner->SetAttachClass(lookup->AttachClass());
            // The wrapped subtables are sorted like those of any other lookup.
            inner->SortItems();
            // The unique pointer lets go only after the set has received the lookup, so it is not
            // lost if Add throws.
            fFeatureSet->Lookups().Add(inner.get());
            fLookupList.AddLookup(at, inner.release());
            return;
        }
        fFeatureSet->Lookups().Add(lookup.get());
        fLookupList.AddLookup(at, lookup.release());
    } catch (const ETableWorkLimit&) {
        // Caught apart from the reader errors below, so that a spent budget ends the load instead
        // of costing one lookup.
        throw;
    } catch (const EOTLFTableReaderException& e) {
        fContext->Warning(e.what());
        // The null entry is added before DoWarning, which may itself throw when the handler asks
        // to stop.
        fLookupList.AddLookup(at, nullptr);
        lookup.reset();
        DoWarning(e.what());
    }
}

// ---- Features ------------------------------------------------------------------------------------

void TOpenTypeFeatureSetReader::ReadFeatureList(int64_t aAt) {
    const uint16_t count = fContext->Reader().U16At(aAt);
    fContext->Require(aAt + 2, count, 6);
    for (int i = 0; i < count; ++i) {
        const int64_t record = aAt + 2 + 6 * int64_t(i);
        const uint32_t signature = TagAt(record);
        const auto tag = TagIsBlank(signature) ? MakeTagFromIndex(i)
                                               : TagFromSignature<TOpenTypeFeatureTagRec>(signature);
        // Language systems find this feature at fFeatureOffset + i, so features must be added in
        // table order, with none left out.
        auto* feature = fFeatureSet->AddFeature(tag, false);
        ReadFeature(aAt + fContext->Reader().U16At(record + 4), *feature);
    }
}

void TOpenTypeFeatureSetReader::ReadFeature(int64_t aAt, TOpenTypeFeature& aFeature) {
    const uint16_t paramsOffset = fContext->Reader().U16At(aAt);
    const auto indices = ReadUInt16Array(aAt + 4, fContext->Reader().U16At(aAt + 2));
    if (paramsOffset != 0) ReadFeatureParams(aAt + paramsOffset, aFeature);
    for (uint16_t index : indices) {
        // An index past the list ends the load, whereas a null entry is a lookup that could not be
        // read and is passed over. Lookups are added in the order the feature lists them.
        if (index >= fLookupList.Count())
            throw foundation::Exception("Feature is referencing a lookuptable that is out of bounds");
        if (auto* lookup = fLookupList[index].fLookup) aFeature.Lookups().Add(lookup);
    }
}

// The feature's tag decides how the parameters are laid out. Parameters of any other tag are
// ignored.
void TOpenTypeFeatureSetReader::ReadFeatureParams(int64_t aAt, TOpenTypeFeature& aFeature) {
    auto& params = fFeatureSet->FeatureParams();
    const int number = TagNumber(aFeature.Tag);
    if (TagStarts(aFeature.Tag, "cv") && number >= 1 && number <= 99) {
        auto& variants = params.CharacterVariants();
        // Several features may share a tag, one per script for example. The first to bring
        // parameters wins and later ones are not read. "cv05" is item 4.
        if (variants.Items(number - 1).IsAvailable) return;
        fContext->Stream().SetPosition(aAt);
        variants.LoadFeatureParamsFromStream(number - 1, fContext->Stream());
    } else if (aFeature.Tag == TOpenTypeFeatureTagRec("size")) {
        auto& size = params.OpticalSize();
        size.DesignSize = fContext->Reader().U16At(aAt);
        size.SubfamilyValue = fContext->Reader().U16At(aAt + 2);
        size.UISubfamilyNameID = fContext->Reader().U16At(aAt + 4);
        size.RangeStartAfter = fContext->Reader().U16At(aAt + 6);
        size.RangeEndAt = fContext->Reader().U16At(aAt + 8);
    } else if (TagStarts(aFeature.Tag, "ss") && number >= 1 && number <= 20) {
        auto& id = params.StylisticSets().Ids()[size_t(number - 1)];
        // A negative id marks a set without a name yet, so here too the first feature wins. "ss03"
        // fills Ids()[2].
        if (id < 0) id = fContext->Reader().U16At(aAt + 2);
    }
}

// ---- Scripts -------------------------------------------------------------------------------------

void TOpenTypeFeatureSetReader::ReadScriptList(int64_t aAt) {
    const uint16_t count = fContext->Reader().U16At(aAt);
    fContext->Require(aAt + 2, count, 6);
    for (int i = 0; i < count; ++i) {
        const int64_t record = aAt + 2 + 6 * int64_t(i);
        const uint32_t signature = TagAt(record);
        TOpenTypeScriptTag tag = TagFromSignature<TOpenTypeScriptTag>(signature);
        // Zero or four spaces stand for the default script. Other blank tags, such as four tabs,
        // get a tag made from the index, so that they stay distinct.
        if (signature == 0 || tag == TOpenTypeScriptTag("    "))
            tag = TOpenTypeScriptTag("DFLT");
        else if (TagIsBlank(signature))
            tag = TagFromSignature<TOpenTypeScriptTag>(MakeTagFromIndex(i).Signature());
        // When merging, a script of the same tag is reused, so that both tables' features meet in
        // one script.
        auto* script = fScriptLangCheck ? fFeatureSet->Scripts().ForceByEnum(tag) : fFeatureSet->AddScript(tag);
        ReadScript(aAt + fContext->Reader().U16At(record + 4), *script);
    }
}

void TOpenTypeFeatureSetReader::ReadScript(int64_t aAt, TOpenTypeFeatureScript& aScript) {
    const uint16_t defaultOffset = fContext->Reader().U16At(aAt);
    const uint16_t count = fContext->Reader().U16At(aAt + 2);
    fContext->Require(aAt + 4, count, 6);
    // Merging a second table: complete the language systems that only one table names.
    const bool fromDefault = fScriptLangCheck && aScript.DefaultLanguage() && aScript.Languages().Count() == 0 &&
                             count > 0;
    // Both flags must be set before the loop, which adds languages and so changes the counts. If
    // the earlier table gave a script only its default and this one names TRK, fromDefault holds.
    // If the earlier one named TRK and this one has only a default, toAll holds.
    const bool toAll = fScriptLangCheck && defaultOffset != 0 && aScript.Languages().Count() > 0 && count == 0;

    for (int i = 0; i < count; ++i) {
        const int64_t record = aAt + 4 + 6 * int64_t(i);
        const uint32_t signature = TagAt(record);
        auto tag = TagFromSignature<TOpenTypeLanguageTag>(signature);
        TOpenTypeLanguageTag upper;
        if (FindUpperCaseLanguageTag(tag, upper)) tag = upper;
        if (TagIsBlank(signature)) tag = TagFromSignature<TOpenTypeLanguageTag>(MakeTagFromIndex(i).Signature());
        auto* language = fScriptLangCheck ? aScript.ForceLanguage(tag) : aScript.AddLanguage(tag);
        ReadLangSys(aAt + fContext->Reader().U16At(record + 4), *language);
        // This table's default language system is read after the loop, so the default holds only
        // the earlier table's features here. Reading it first would also give each language this
        // table's default features, which its own record did not list.
        if (fromDefault)
            for (auto* feature : aScript.DefaultLanguage()->Features())
                language->Features().Add(feature);
    }
    if (defaultOffset != 0) {
        const auto defaultTag = TOpenTypeFeatureLanguage::DefaultLanguageTag();
        auto* language = fScriptLangCheck ? aScript.ForceLanguage(defaultTag) : aScript.AddLanguage(defaultTag);
        ReadLangSys(aAt + defaultOffset, *language);
        // Languages known only from the earlier table would otherwise lack this table's features,
        // since a language with its own record does not fall back to the default.
        if (toAll)
            for (auto* other : aScript.Languages())
                for (auto* feature : language->Features())
                    other->Features().Add(feature);
    }
}

void TOpenTypeFeatureSetReader::ReadLangSys(int64_t aAt, TOpenTypeFeatureLanguage& aLanguage) {
    const uint16_t required = fContext->Reader().U16At(aAt + 2);
    const auto indices = ReadUInt16Array(aAt + 6, fContext->Reader().U16At(aAt + 4));
    auto& features = fFeatureSet->Features();
    // 0xFFFF means no required feature. A required one is added first and is not marked apart from
    // the others. Indexes outside the feature list are skipped, here and in the loop below.
    if (required != 0xFFFF && features.ValidIndex(fFeatureOffset + required))
        aLanguage.Features().Add(features[fFeatureOffset + required]);
    for (uint16_t index : indices)
        if (features.ValidIndex(fFeatureOffset + index)) aLanguage.Features().Add(features[fFeatureOffset + index]);
}

// ---- Feature variations --------------------------------------------------------------------------

void TOpenTypeFeatureSetReader::ReadFeatureVariations(int64_t aAt) {
    const uint32_t count = fContext->Reader().U32At(aAt + 4);
    fContext->Require(aAt + 8, count, 8);
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t record = aAt + 8 + 8 * int64_t(i);
        // A variation is added for each record, even one without conditions or substitutions.
        // Their order must be kept, because the first record whose conditions hold is the one that
        // applies.
        auto* variation = fFeatureSet->FeatureVariations().AddVariation();
        // An offset of 0 names no table: no conditions (the record holds everywhere), or no
        // substitutions.
        if (const uint32_t conditions = fContext->Reader().U32At(record))
            ReadConditionSet(aAt + conditions, *variation);
        if (const uint32_t substitutions = fContext->Reader().U32At(record + 4))
            ReadFeatureTableSubstitution(aAt + substitutions, *variation);
    }
}

void TOpenTypeFeatureSetReader::ReadConditionSet(int64_t aAt, TOpenTypeFeatureVariation& aVariation) {
    const uint16_t count = fContext->Reader().U16At(aAt);
    fContext->Require(aAt + 2, count, 4);
    auto* font = fFeatureSet->FontContainer();
    // Conditions are tied to the font's axis objects, so the axes must be loaded before this
    // table.
    if (!font) return;
    auto& axes = font->VariationAxes();
    for (int i = 0; i < count; ++i) {
        const int64_t condition = aAt + fContext->Reader().U32At(aAt + 2 + 4 * int64_t(i));
        // Only format 1, a range on one axis, is read. A condition of another format or on an
        // unknown axis is passed over.
        if (fContext->Reader().U16At(condition) != 1) continue;
        const uint16_t axisIndex = fContext->Reader().U16At(condition + 2);
        if (!axes.ValidAxisId(axisIndex)) continue;
        // The cast to int16_t keeps the sign of the 2.14 numbers: 0x4000 is 1.0 and 0xC000 is
        // -1.0.
        aVariation.AddCondition(&axes.Get(axisIndex),
                                F2Dot14ToDouble(int16_t(fContext->Reader().U16At(condition + 4))),
                                F2Dot14ToDouble(int16_t(fContext->Reader().U16At(condition + 6))));
    }
}

void TOpenTypeFeatureSetReader::ReadFeatureTableSubstitution(int64_t aAt, TOpenTypeFeatureVariation& aVariation) {
    const uint16_t count = fContext->Reader().U16At(aAt + 4);
    fContext->Require(aAt + 6, count, 6);
    for (int i = 0; i < count; ++i) {
        const int64_t record = aAt + 6 + 6 * int64_t(i);
        auto* from = fFeatureSet->Features().Get(fFeatureOffset + fContext->Reader().U16At(record));
        // The replacement joins the same list behind the table's own features, so the indexes of
        // later records still hold. It takes the replaced feature's tag, which also decides how
        // ReadFeature treats its parameters.
        auto* to = fFeatureSet->AddFeature(from->Tag, false);
        ReadFeature(aAt + fContext->Reader().U32At(record + 2), *to);
        aVariation.Substitutions().AddSubstitution(from, to);
    }
}

} // namespace fontengine
