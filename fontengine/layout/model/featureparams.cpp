/*
 * Carries the texts of optical size, stylistic set and character variant features between the
 * font's name table, the features' FeatureParams bytes and the project stream. On reading, the
 * name ids of a font must be in place first; ProcessNaming then compares each name record with
 * them and files its text under a kind or set number. On writing, AddToName goes the other way: it
 * draws new name ids, stores the texts under them and rewrites the parameter bytes of the matching
 * features. Project streams hold values and texts without ids, and are read into a separate
 * structure before the model is touched.
 */
#include "fontengine/layout/model/featureparams.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/tablename.h"
#include "fontengine/layout/model/featureset.h"

#include <cstdio>

namespace fontengine {

namespace {

constexpr uint16_t cPlatformWindows = 3;
constexpr uint16_t cEncodingUnicodeBMP = 1;

// Calls with the same aNameID and different languages make translations of one name. The NameID
// inside aName is not used, because in this model it holds a kind or a set number rather than an
// id of the name table.
void SetWindowsName(TNameList& aNameTable, const TNameInfo& aName, uint16_t aNameID) {
    aNameTable.SetNameString(cPlatformWindows, cEncodingUnicodeBMP, uint16_t(aName.LanguageID), aNameID,
                             aName.NameString);
}

// Visits every feature with the tag instead of stopping at the first, so that features sharing a
// tag all receive the same FeatureParams bytes.
template <class F> void ForEachFeatureTagged(TOpenTypeFeatureList& aFeatures, const std::string& aTag, F aCall) {
    const TOpenTypeFeatureTagRec tag(aTag.c_str());
    for (auto* feature : aFeatures)
        if (feature->Tag == tag) aCall(*feature);
}

// Asked before texts are stored, so that a tag without a feature puts no text into the name table.
bool HasFeatureTagged(TOpenTypeFeatureList& aFeatures, const std::string& aTag) {
    return aFeatures.FindByTag(TOpenTypeFeatureTagRec(aTag.c_str())) != nullptr;
}

// Empties the feature's FeatureParams bytes and writes the 16-bit values.
void WriteParams(TOpenTypeFeature& aFeature, std::initializer_list<uint32_t> aValues) {
    auto& params = aFeature.FeatureParams();
    params.Clear();
    for (uint32_t value : aValues)
        WriteUInt16BE(params, value);
}

} // namespace

// The remainder keeps the number to two digits: 7 with "ss" gives "ss07", and 120 would give
// "ss20". The buffer takes seven characters and the terminator; snprintf cuts off a longer prefix.
std::string NumberedFeatureTag(const char* aPrefix, int aNumber) {
    char text[8];
    std::snprintf(text, sizeof text, "%s%02d", aPrefix, aNumber % 100);
    return text;
}

// ---- Optical size --------------------------------------------------------------------------------

void TFeatureParamOpticalSize::Clear() {
    DesignSize = SubfamilyValue = RangeStartAfter = RangeEndAt = 0;
    fNames.Clear();
}

// UISubfamilyNameID is not copied, as it belongs to the name table the target was read from or
// written to.
void TFeatureParamOpticalSize::Assign(const TFeatureParamOpticalSize& aSource) {
    DesignSize = aSource.DesignSize;
    SubfamilyValue = aSource.SubfamilyValue;
    RangeStartAfter = aSource.RangeStartAfter;
    RangeEndAt = aSource.RangeEndAt;
    fNames.Assign(aSource.fNames);
}

// Keeps one text per language: the first one wins and a later one is refused with false. The entry
// is stored under kind 0, whatever name id the caller passes.
bool TFeatureParamOpticalSize::AddNaming(int32_t aLanguageID, int32_t, const std::string& aNameString) {
    for (int i = 0; i < fNames.Count(); ++i)
        if (fNames.Get(i).LanguageID == aLanguageID) return false;
    fNames.AddName(aLanguageID, 0, aNameString);
    return true;
}

// Needs SubfamilyValue and UISubfamilyNameID to be loaded before the name records are offered.
// Without a subfamily value the id has no meaning, so no text is accepted.
bool TFeatureParamOpticalSize::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
    if (SubfamilyValue != 0 && aNameID == UISubfamilyNameID) return AddNaming(aLanguageID, aNameID, aNameString);
    return false;
}

// Rewrites UISubfamilyNameID and then the parameter bytes, in that order, since the bytes contain
// the id. The result is five big-endian words, ten bytes in all.
void TFeatureParamOpticalSize::AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures) {
    if (!HasFeatureTagged(aFeatures, "size")) return;
    if (DesignSize != 0 && SubfamilyValue != 0) {
        // One id serves all languages of the subfamily name, so it is drawn once, ahead of the
        // loop.
        UISubfamilyNameID = aNameTable.GetNextAvailableFontSpecificNameId();
        for (int i = 0; i < fNames.Count(); ++i)
            SetWindowsName(aNameTable, fNames.Get(i), UISubfamilyNameID);
    } else {
        // Without a subfamily the name id and the range go out as zero, in the model as well as in
        // the bytes. A design size of 100 with SubfamilyValue 0 therefore writes 100, 0, 0, 0, 0.
        UISubfamilyNameID = RangeStartAfter = RangeEndAt = 0;
    }
    ForEachFeatureTagged(aFeatures, "size", [&](TOpenTypeFeature& aFeature) {
        WriteParams(aFeature, {DesignSize, SubfamilyValue, UISubfamilyNameID, RangeStartAfter, RangeEndAt});
    });
}

// ---- Stylistic sets ------------------------------------------------------------------------------

bool TFeatureParamStylisticSets::AddNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
    // Here aNameID is the set number from 1 to 20, not an id of the name table. A second text for
    // the same set and language is refused and the first one stays.
    if (fNames.Exists(aLanguageID, aNameID)) return false;
    fNames.AddName(aLanguageID, aNameID, aNameString);
    return true;
}

// aIndex is the set number itself, so 1 means 'ss01'; IncludesCharacterVariant counts from 0
// instead. A set counts as included once it has a text in at least one language.
bool TFeatureParamStylisticSets::IncludesStylisticSet(int aIndex) const {
    for (int i = 0; i < fNames.Count(); ++i)
        if (fNames.Get(i).NameID == aIndex) return true;
    return false;
}

// Translates a name id of the font into a set number through fIds. If fIds[2] is 258, a record
// with id 258 is filed under set 3. Unset entries are -1 and match no id of a name table. Sets
// that share an id each take the text, which is why the loop does not stop at a match.
bool TFeatureParamStylisticSets::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
    bool result = false;
    for (int set = 1; set <= cCount; ++set)
        if (fIds[size_t(set - 1)] == aNameID) result = AddNaming(aLanguageID, set, aNameString);
    return result;
}

// Gives each set that has a feature its own name id, shared by all languages of that set, and
// writes the parameters as two words: 0 and the id.
void TFeatureParamStylisticSets::AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures) {
    for (int set = 1; set <= cCount; ++set) {
        const std::string tag = NumberedFeatureTag("ss", set);
        if (!HasFeatureTagged(aFeatures, tag)) continue;
        const uint16_t id = aNameTable.GetNextAvailableFontSpecificNameId();
        bool named = false;
        for (int i = 0; i < fNames.Count(); ++i)
            if (fNames.Get(i).NameID == set) {
                SetWindowsName(aNameTable, fNames.Get(i), id);
                named = true;
            }
        // A set without texts keeps the FeatureParams bytes its features already have; writing the
        // id would point them at a name that was not stored.
        if (!named) continue;
        ForEachFeatureTagged(aFeatures, tag, [&](TOpenTypeFeature& aFeature) { WriteParams(aFeature, {0, id}); });
    }
}

// ---- Character variants --------------------------------------------------------------------------

void TCharacterVariant::Clear() {
    fNames.Clear();
    fCharacters.clear();
}

// Copies texts and characters only. The name ids and IsAvailable of the target keep their values.
void TCharacterVariant::Assign(const TCharacterVariant& aSource) {
    fNames.Assign(aSource.fNames);
    fCharacters.assign(aSource.fCharacters.begin(), aSource.fCharacters.end());
}

// Zero means that no id has been drawn yet. AddToName relies on this to tell the first text of a
// kind from its translations.
void TCharacterVariant::Init() {
    FeatUiLabelNameId = FeatUiTooltipNameId = SampleTextNameId = 0;
    NumberOfNamedParameters = FirstParamUiLabelNamedId = 0;
}

// All 99 variants exist from the start, so the other methods can index them without testing for
// null; unused ones are merely empty.
TFeatureParamCharacterVariants::TFeatureParamCharacterVariants() {
    for (int i = 0; i < cCount; ++i)
        fItems.push_back(std::make_unique<TCharacterVariant>());
}

// Although const, it hands out a variant that can be changed, because the constness of the list
// does not extend through the owning pointers. An index outside the list is reported through
// RaiseListIndexError.
TCharacterVariant& TFeatureParamCharacterVariants::Items(int aIndex) const {
    if (aIndex < 0 || aIndex >= int(fItems.size())) foundation::RaiseListIndexError(aIndex);
    return *fItems[size_t(aIndex)];
}

void TFeatureParamCharacterVariants::Clear() {
    for (auto& item : fItems)
        item->Clear();
}

// Replaces the variant objects instead of filling the old ones, so references obtained earlier
// from Items become invalid. The new objects start with name ids of 0 and IsAvailable false.
void TFeatureParamCharacterVariants::Assign(const TFeatureParamCharacterVariants& aSource) {
    fItems.clear();
    for (auto& item : aSource.fItems) {
        fItems.push_back(std::make_unique<TCharacterVariant>());
        fItems.back()->Assign(*item);
    }
}

// Counts from 0, so 'cv07' is index 6. An index out of range answers false here, whereas Items
// raises an error.
bool TFeatureParamCharacterVariants::IncludesCharacterVariant(int aIndex) const {
    return aIndex >= 0 && aIndex < int(fItems.size()) && !fItems[size_t(aIndex)]->IsEmpty();
}

// Fills the ids that ProcessNaming later compares with the name records, so it has to run before
// them. Characters are appended to those the variant already holds.
void TFeatureParamCharacterVariants::LoadFeatureParamsFromStream(int aIndex, foundation::TStream& aStream) {
    auto& variant = Items(aIndex);
    // Steps over the leading format word, which AddToName writes as 0.
    ReadUInt16BE(aStream);
    variant.FeatUiLabelNameId = ReadUInt16BE(aStream);
    variant.FeatUiTooltipNameId = ReadUInt16BE(aStream);
    variant.SampleTextNameId = ReadUInt16BE(aStream);
    variant.NumberOfNamedParameters = ReadUInt16BE(aStream);
    variant.FirstParamUiLabelNamedId = ReadUInt16BE(aStream);
    // A count beyond the bytes would only add zeros; the stream bounds it.
    const int64_t count = std::min<int64_t>(ReadUInt16BE(aStream), Remaining(aStream) / 3);
    for (int64_t i = 0; i < count; ++i)
        variant.Characters().push_back(int32_t(ReadUInt24BE(aStream)));
    variant.IsAvailable = true;
}

// The tests are independent, not alternatives: one name id may serve several kinds and several
// variants, and each of them gets the text.
bool TFeatureParamCharacterVariants::ProcessNaming(int32_t aLanguageID, int32_t aNameID,
                                                   const std::string& aNameString) {
    bool result = false;
    for (auto& item : fItems) {
        auto& variant = *item;
        auto add = [&](int32_t aKind) {
            variant.Names().AddName(aLanguageID, aKind, aNameString);
            result = true;
        };
        if (aNameID == variant.FeatUiLabelNameId) add(1);
        if (aNameID == variant.FeatUiTooltipNameId) add(2);
        if (aNameID == variant.SampleTextNameId) add(3);
        // Parameter labels occupy consecutive ids. With a first id of 300 and two parameters, id
        // 300 becomes kind 100 and id 301 kind 101, while 302 lies outside.
        if (variant.NumberOfNamedParameters != 0 && aNameID >= variant.FirstParamUiLabelNamedId &&
            aNameID < int32_t(variant.FirstParamUiLabelNamedId) + variant.NumberOfNamedParameters)
            add(aNameID - variant.FirstParamUiLabelNamedId + 100);
    }
    return result;
}

// Renumbers each variant from scratch: old ids are dropped, the texts are stored under new ones,
// and only then are the bytes written, because they contain the ids and the parameter count found
// on the way.
void TFeatureParamCharacterVariants::AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures) {
    for (int number = 1; number <= cCount; ++number) {
        auto& variant = *fItems[size_t(number - 1)];
        variant.Init();
        const std::string tag = NumberedFeatureTag("cv", number);
        if (!HasFeatureTagged(aFeatures, tag)) continue;
        uint16_t current = aNameTable.GetNextAvailableFontSpecificNameId();
        // The order matters: translations of one kind come together, and the parameter labels
        // follow the single labels with the highest kind last, which is the one that must settle
        // the parameter count.
        variant.Names().SortByNameId();
        // Draws an id when a kind is met for the first time and reuses it afterwards. An English
        // and a German tooltip thus end up under one id, told apart by language.
        auto force = [&](uint16_t& aId) {
            if (aId == 0) aId = aNameTable.GetNextAvailableFontSpecificNameId();
            current = aId;
        };
        for (int i = 0; i < variant.Names().Count(); ++i) {
            const TNameInfo name = variant.Names().Get(i);
            const int32_t kind = name.NameID;
            if (kind == 1) {
                force(variant.FeatUiLabelNameId);
            } else if (kind == 2) {
                force(variant.FeatUiTooltipNameId);
            } else if (kind == 3) {
                force(variant.SampleTextNameId);
            } else if (kind >= 100) {
                // The first parameter label of any kind fixes the first id, so labels never land
                // on the ids that name the font.
                force(variant.FirstParamUiLabelNamedId);
                // The count spans up to this label, gaps included. Kinds 100 and 102 with a first
                // id of 260 give ids 260 and 262 and a count of 3.
                variant.NumberOfNamedParameters = uint16_t(kind - 100 + 1);
                current = uint16_t(variant.FirstParamUiLabelNamedId + (kind - 100));
            }
            SetWindowsName(aNameTable, name, current);
        }
        // Without texts the features keep their present FeatureParams bytes, even if the variant
        // lists characters.
        if (variant.Names().Count() == 0) continue;
        // Seven words, then three bytes per character: a variant with two characters takes 14 + 6
        // = 20 bytes.
        ForEachFeatureTagged(aFeatures, tag, [&](TOpenTypeFeature& aFeature) {
            WriteParams(aFeature, {0, variant.FeatUiLabelNameId, variant.FeatUiTooltipNameId, variant.SampleTextNameId,
                                   variant.NumberOfNamedParameters, variant.FirstParamUiLabelNamedId,
                                   uint32_t(variant.Characters().size())});
            for (int32_t character : variant.Characters())
                WriteUInt24BE(aFeature.FeatureParams(), uint32_t(character));
        });
    }
}

// ---- Whole set -----------------------------------------------------------------------------------

void TFeatureParams::Clear() {
    fCharacterVariants.Clear();
    fOpticalSize.Clear();
    fStylisticSets.Clear();
}

// Values and texts are copied, name ids are not. The size id and the set ids of the target stay,
// while its character variants are rebuilt with ids of 0.
void TFeatureParams::Assign(const TFeatureParams& aSource) {
    fCharacterVariants.Assign(aSource.fCharacterVariants);
    fOpticalSize.Assign(aSource.fOpticalSize);
    fStylisticSets.Assign(aSource.fStylisticSets);
}

bool TFeatureParams::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
    // Zero stands for an unused id in the size and variant fields, so a record with id 0 would
    // otherwise match every variant that has no label.
    if (aNameID == 0) return false;
    // The three results are computed before they are combined; a direct || would stop at the first
    // taker, though the same id may serve another part too.
    const bool variants = fCharacterVariants.ProcessNaming(aLanguageID, aNameID, aNameString);
    const bool size = fOpticalSize.ProcessNaming(aLanguageID, aNameID, aNameString);
    const bool sets = fStylisticSets.ProcessNaming(aLanguageID, aNameID, aNameString);
    return variants || size || sets;
}

void TFeatureParams::AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures) {
    // The order of the calls decides who draws ids first: variants, then size, then sets. Without
    // a design size the 'size' features keep the parameter bytes they have.
    fCharacterVariants.AddToName(aNameTable, aFeatures);
    if (fOpticalSize.IncludesContent()) fOpticalSize.AddToName(aNameTable, aFeatures);
    fStylisticSets.AddToName(aNameTable, aFeatures);
}

// ---- Project streams -----------------------------------------------------------------------------

void TFeatureParamStylisticSets::AddSet(int aIndex, const TNameInfoList& aNames) {
    // Goes through AddNaming, so a language the set already has keeps its old text. The NameID of
    // each entry is replaced by aIndex.
    for (int i = 0; i < aNames.Count(); ++i)
        AddNaming(aNames.Get(i).LanguageID, aIndex, aNames.Get(i).NameString);
}

void TFeatureParamStylisticSets::GetNamesByStylisticSet(int aIndex, TNameInfoList& aNames) const {
    aNames.Clear();
    for (int i = 0; i < fNames.Count(); ++i)
        if (fNames.Get(i).NameID == aIndex)
            aNames.AddName(fNames.Get(i).LanguageID, aIndex, fNames.Get(i).NameString);
}

// Both lists are read into locals first; if the characters fail to load, the names are still the
// old ones.
void TCharacterVariant::LoadFromStream(foundation::TStream& aStream) {
    TNameInfoList names;
    names.LoadFromStream(aStream);
    TIntegerList characters;
    characters.LoadFromStream(aStream);
    fNames.Assign(names);
    fCharacters.assign(characters.begin(), characters.end());
}

void TCharacterVariant::SaveToStream(foundation::TStream& aStream) const {
    fNames.SaveToStream(aStream);
    TIntegerList(fCharacters.begin(), fCharacters.end()).SaveToStream(aStream);
}

namespace {

// The parts of the project form, read aside so that a failing stream changes nothing.
struct TParamsRead {
    // In stream order: design size, subfamily value, range start, range end. TakeOver depends on
    // these positions.
    uint16_t Values[4] = {};
    TNameInfoList SizeNames;
    TNameInfoList SetNames;
    std::vector<std::unique_ptr<TCharacterVariant>> Variants;
};

void ReadSizePart(foundation::TStream& aStream, TParamsRead& aRead) {
    // Checks for all four words at once, so a short stream ends in an error before a value is
    // taken.
    if (!HasBytes(aStream, 8)) throw foundation::EReadError("Stream read error");
    for (uint16_t& value : aRead.Values)
        value = ReadUInt16BE(aStream);
    aRead.SizeNames.LoadFromStream(aStream);
}

void ReadVariants(foundation::TStream& aStream, TParamsRead& aRead) {
    // The stream holds no count of variants, so reader and writer both rely on cCount; another
    // value would no longer fit stored projects.
    for (int i = 0; i < TFeatureParamCharacterVariants::cCount; ++i) {
        aRead.Variants.push_back(std::make_unique<TCharacterVariant>());
        aRead.Variants.back()->LoadFromStream(aStream);
    }
}

} // namespace

void TFeatureParams::SaveToProjectStream(foundation::TStream& aStream) const {
    for (uint16_t value : {fOpticalSize.DesignSize, fOpticalSize.SubfamilyValue, fOpticalSize.RangeStartAfter,
                           fOpticalSize.RangeEndAt})
        WriteUInt16BE(aStream, value);
    fOpticalSize.Names().SaveToStream(aStream);
    fStylisticSets.Names().SaveToStream(aStream);
    for (int i = 0; i < TFeatureParamCharacterVariants::cCount; ++i)
        fCharacterVariants.Items(i).SaveToStream(aStream);
}

namespace {

// Fills the existing variants in place, so references from Items stay valid. Variants holds either
// nothing or one entry per index; when it is empty, the loop leaves the present variants alone.
void TakeOver(TFeatureParams& aParams, TParamsRead& aRead) {
    auto& size = aParams.OpticalSize();
    size.DesignSize = aRead.Values[0];
    size.SubfamilyValue = aRead.Values[1];
    size.RangeStartAfter = aRead.Values[2];
    size.RangeEndAt = aRead.Values[3];
    size.Names().Assign(aRead.SizeNames);
    aParams.StylisticSets().Names().Assign(aRead.SetNames);
    for (size_t i = 0; i < aRead.Variants.size(); ++i)
        aParams.CharacterVariants().Items(int(i)).Assign(*aRead.Variants[i]);
}

} // namespace

void TFeatureParams::LoadFromProjectStream(foundation::TStream& aStream) {
    TParamsRead read;
    ReadSizePart(aStream, read);
    read.SetNames.LoadFromStream(aStream);
    ReadVariants(aStream, read);
    Clear();
    TakeOver(*this, read);
}

void TFeatureParams::LoadFromProjectStreamInk13(foundation::TStream& aStream, uint32_t) {
    constexpr uint16_t cVariantsMarker = 1244;
    TParamsRead read;
    // The value of the byte is dropped; only its presence is checked.
    auto skipByte = [&] {
        if (!HasBytes(aStream, 1)) throw foundation::EReadError("Stream read error");
        ReadByte(aStream);
    };
    skipByte();
    ReadSizePart(aStream, read);
    skipByte();
    read.SetNames.LoadFromStream(aStream);
    skipByte();
    if (!HasBytes(aStream, 2)) throw foundation::EReadError("Stream read error");
    // The marker word is consumed whether or not it matches. With another value no variants are
    // read, and those already in the model remain.
    if (ReadUInt16BE(aStream) == cVariantsMarker) ReadVariants(aStream, read);
    TakeOver(*this, read);
}

} // namespace fontengine
