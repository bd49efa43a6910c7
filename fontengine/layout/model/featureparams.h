// The parameters of the features that carry a FeatureParams table: optical size ('size'),
// stylistic sets ('ss01' to 'ss20') and character variants ('cv01' to 'cv99'). The model keeps the
// values and the texts, not the name ids; the texts are keyed by kind (size 0, a stylistic set its
// number, a character variant 1 label, 2 tooltip, 3 sample text, 100 + k parameter label k).
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/charmap/characterunit.h"
#include "fontengine/charmap/nameinfolist.h"
#include "foundation/exceptions.h"
#include "foundation/stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

class TNameList;
class TOpenTypeFeatureList;

class TFeatureParamOpticalSize : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFeatureParamOpticalSize);
    uint16_t DesignSize = 0;
    uint16_t SubfamilyValue = 0;
    uint16_t UISubfamilyNameID = 0;
    uint16_t RangeStartAfter = 0;
    uint16_t RangeEndAt = 0;
    TNameInfoList& Names() { return fNames; }
    const TNameInfoList& Names() const { return fNames; }

    // UISubfamilyNameID stays.
    void Clear();
    void Assign(const TFeatureParamOpticalSize& aSource);
    bool IncludesContent() const { return DesignSize != 0; }
    bool AddNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    void AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures);

private:
    TNameInfoList fNames;
};

class TFeatureParamStylisticSets : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFeatureParamStylisticSets);
    static constexpr int cCount = 20;
    TFeatureParamStylisticSets() : fIds(cCount, -1) {}

    // Entry i - 1: the UI name id the font gave set i; -1 while unset.
    TIntegerList& Ids() { return fIds; }
    TNameInfoList& Names() { return fNames; }
    const TNameInfoList& Names() const { return fNames; }

    void Clear() { fNames.Clear(); }
    void Assign(const TFeatureParamStylisticSets& aSource) { fNames.Assign(aSource.fNames); }
    bool AddNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    bool IncludesStylisticSet(int aIndex) const;
    // AddNaming of every entry of aNames (its language and text) under set number aIndex.
    void AddSet(int aIndex, const TNameInfoList& aNames);
    // aNames becomes the entries of set number aIndex.
    void GetNamesByStylisticSet(int aIndex, TNameInfoList& aNames) const;
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    void AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures);

private:
    TIntegerList fIds;
    TNameInfoList fNames;
};

class TCharacterVariant : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TCharacterVariant);
    TNameInfoList& Names() { return fNames; }
    const TNameInfoList& Names() const { return fNames; }
    TCharacterSelection& Characters() { return fCharacters; }
    const TCharacterSelection& Characters() const { return fCharacters; }
    uint16_t FeatUiLabelNameId = 0;
    bool IsAvailable = false;
    uint16_t NumberOfNamedParameters = 0;
    uint16_t FirstParamUiLabelNamedId = 0;
    uint16_t FeatUiTooltipNameId = 0;
    uint16_t SampleTextNameId = 0;

    // Name ids and IsAvailable stay.
    void Clear();
    void Assign(const TCharacterVariant& aSource);
    void Init();
    bool IsEmpty() const { return fNames.Count() == 0 && fCharacters.empty(); }
    // The names, then the characters; the reader changes nothing when it fails.
    void LoadFromStream(foundation::TStream& aStream);
    void SaveToStream(foundation::TStream& aStream) const;

private:
    TNameInfoList fNames;
    TCharacterSelection fCharacters;
};

// The 99 character variants 'cv01' to 'cv99'; owned.
using TCharacterVariants = std::vector<std::unique_ptr<TCharacterVariant>>;

class TFeatureParamCharacterVariants : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFeatureParamCharacterVariants);
    static constexpr int cCount = 99;
    TFeatureParamCharacterVariants();

    // Index 0 is 'cv01'.
    TCharacterVariant& Items(int aIndex) const;
    void Clear();
    void Assign(const TFeatureParamCharacterVariants& aSource);
    bool IncludesCharacterVariant(int aIndex) const;
    // A 'cvXX' FeatureParams table at the stream's position; the character count is bounded by
    // the bytes the stream holds.
    void LoadFeatureParamsFromStream(int aIndex, foundation::TStream& aStream);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    void AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures);

private:
    TCharacterVariants fItems;
};

class TFeatureParams : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFeatureParams);
    TFeatureParamCharacterVariants& CharacterVariants() { return fCharacterVariants; }
    TFeatureParamOpticalSize& OpticalSize() { return fOpticalSize; }
    TFeatureParamStylisticSets& StylisticSets() { return fStylisticSets; }

    void Clear();
    void Assign(const TFeatureParams& aSource);
    // The project form: the optical size values (big-endian words, without the name id) and
    // names, the stylistic set names and the 99 character variants. The readers read everything
    // before they change anything; name ids stay.
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromProjectStream(foundation::TStream& aStream);
    // The older form: a byte before each of the size and set parts and before a big-endian marker;
    // the character variants follow only after the marker 1244. Nothing is cleared first.
    void LoadFromProjectStreamInk13(foundation::TStream& aStream, uint32_t aVersion);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    void AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures);

private:
    TFeatureParamCharacterVariants fCharacterVariants;
    TFeatureParamOpticalSize fOpticalSize;
    TFeatureParamStylisticSets fStylisticSets;
};

// "ss" or "cv" and the two digits of aNumber.
std::string NumberedFeatureTag(const char* aPrefix, int aNumber);

} // namespace fontengine
