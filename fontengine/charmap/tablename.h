// The sfnt name table as a three-level model (platform and encoding, language, name ID), the
// font model's choice of best names, font-specific name IDs, and a writer with shared string
// storage.
#pragma once

#include "fontengine/base/tablebase.h"
#include "fontengine/charmap/generalfontinfo.h"
#include "fontengine/charmap/singlenamelist.h"

#include <memory>
#include <string>
#include <vector>

namespace fontengine {

struct TNameField {
    uint16_t NameID = 0;
    std::string NameString;
};

class TNameLanguageList {
public:
    explicit TNameLanguageList(uint16_t aLanguageID) : LanguageID(aLanguageID) {}
    // The text is cut at its first NUL character.
    void SetNameString(uint16_t aNameID, const std::string& aText);
    // Appends without looking for an existing field and gives the new field's index; the text is
    // cut as SetNameString cuts it.
    int AddNameString(uint16_t aNameID, const std::string& aText);
    void SetNameStringAt(int aIndex, const std::string& aText);
    bool GetNameString(uint16_t aNameID, std::string& aText) const;
    // Raises FontException "Name string not found!" when missing.
    void DeleteNameString(uint16_t aNameID);
    bool ContainsNameId(uint16_t aNameID) const { return Find(aNameID) != nullptr; }
    void Assign(const TNameLanguageList& aSource) { fFields = aSource.fFields; }
    void Clear() { fFields.clear(); }
    void Delete(int aIndex) { fFields.erase(fFields.begin() + aIndex); }
    const TNameField& Get(int aIndex) const { return fFields.at(size_t(aIndex)); }
    int Count() const { return int(fFields.size()); }

    uint16_t LanguageID;

private:
    const TNameField* Find(uint16_t aNameID) const;
    std::vector<TNameField> fFields;
};

class TNamePlatformList {
public:
    TNamePlatformList(uint16_t aPlatformID, uint16_t aEncodingID)
        : PlatformID(aPlatformID), PlatformSpecificEncodingID(aEncodingID) {}
    void SetNameStringEx(uint16_t aLanguageID, uint16_t aNameID, const std::string& aText);
    bool GetNameStringEx(uint16_t aLanguageID, uint16_t aNameID, std::string& aText) const;
    TNameLanguageList* GetNameLanguageList(uint16_t aLanguageID) const;
    TNameLanguageList& AddLanguage(uint16_t aLanguageID);
    // Appends without looking for an existing list.
    TNameLanguageList& AppendLanguage(uint16_t aLanguageID);
    void Remove(const TNameLanguageList* aList);
    void Delete(int aIndex) { fLanguages.erase(fLanguages.begin() + aIndex); }
    void DeleteNameString(uint16_t aLanguageID, uint16_t aNameID);
    bool ContainsNameId(uint16_t aNameID) const;
    void Assign(const TNamePlatformList& aSource);
    // Every language list holding the ID has an entry of the same language and text in aNames,
    // and there are as many such lists as entries.
    bool MatchesSingleNameList(const TSingleNameList& aNames, uint16_t aNameID) const;
    void Clear() { fLanguages.clear(); }
    TNameLanguageList& Get(int aIndex) const { return *fLanguages.at(size_t(aIndex)); }
    int Count() const { return int(fLanguages.size()); }

    uint16_t PlatformID;
    uint16_t PlatformSpecificEncodingID;

private:
    std::vector<std::unique_ptr<TNameLanguageList>> fLanguages;
};

class TNameList {
public:
    void SetNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID, uint16_t aNameID,
                       const std::string& aText);
    void DeleteNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID, uint16_t aNameID);
    // Appends without looking for an existing list.
    TNamePlatformList& AddPlatform(uint16_t aPlatformID, uint16_t aEncodingID);
    void DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID);
    TNamePlatformList* GetNamePlatformList(int aPlatformID, int aEncodingID) const;
    // The (3, 1) list, else (3, 0), else the first Windows-platform list.
    TNamePlatformList* GetWindowsPlatform() const;
    void FromSingleNameList(const TSingleNameList& aNames, uint16_t aNameID);
    // Finds or creates the name ID of a localized name; aKind says which existing IDs may serve.
    uint16_t ForceNameString(const TSingleNameList& aNames, int aKind);
    uint16_t GetNextAvailableFontSpecificNameId() const;
    TNamePlatformList& Get(int aIndex) const { return *fPlatforms.at(size_t(aIndex)); }
    int Count() const { return int(fPlatforms.size()); }
    void Clear() { fPlatforms.clear(); }

private:
    std::vector<std::unique_ptr<TNamePlatformList>> fPlatforms;
};

struct TAdditionalFontNameInfo {
    std::string PreferredFamily, PreferredSubfamily, UniqueFontIdentifier, Copyright, Trademark,
        VersionString, Description, FontManufacturerName, FontVendorLink, FontDesigner, FontDesignerLink,
        LicenseAgreement, LicenseAgreementLink;
};

// One record while the table is written: its stored string and where it lands.
struct TExtendedNameField {
    std::u16string NameString; // bytes as units for one-byte platforms
    uint16_t PlatformID = 0, PlatformSpecificEncodingID = 0, LanguageID = 0, NameID = 0;
    int32_t StringLength = 0, StringOffset = 0;
    TExtendedNameField* EmbeddedField = nullptr;
    int32_t EmbeddedOffset = 0;
    bool TwoByte() const { return PlatformID == 0 || PlatformID == 3; }
    void UpdateStringLength() { StringLength = int32_t(NameString.size()) * (TwoByte() ? 2 : 1); }
};

class TTableName : public TFontTable {
public:
    explicit TTableName(const TTag& aTableTag = "name");
    FOUNDATION_CLASS(TTableName);

    void LoadFromStream(TStream& aStream) override;
    // Only name IDs 1, 2, 4, 6, 16 and 17, without the format warning.
    void LoadFromStreamLight(TStream& aStream);
    // Raises before writing anything when the string storage outgrows its 16-bit offsets.
    void SaveToStream(TStream& aStream) const override;
    void Clear() { fNameList.Clear(); }

    TNamePlatformList& AddPlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
        return fNameList.AddPlatform(aPlatformID, aEncodingID);
    }
    void DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
        fNameList.DeletePlatform(aPlatformID, aEncodingID);
    }
    TNamePlatformList* GetPlatform(int aPlatformID, int aEncodingID) const {
        return fNameList.GetNamePlatformList(aPlatformID, aEncodingID);
    }
    TNamePlatformList& GetPlatforms(int aIndex) const { return fNameList.Get(aIndex); }
    int PlatformCount() const { return fNameList.Count(); }
    void SetNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID, uint16_t aNameID,
                       const std::string& aText) {
        fNameList.SetNameString(aPlatformID, aEncodingID, aLanguageID, aNameID, aText);
    }
    void DeleteNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID,
                          uint16_t aNameID) {
        fNameList.DeleteNameString(aPlatformID, aEncodingID, aLanguageID, aNameID);
    }
    void ChangePlatform(uint16_t aPlatformID, uint16_t aFromEncodingID, uint16_t aToEncodingID);
    void RemoveEmptyLanguageLists();

    TNamePlatformList* ChooseNamePlatform(bool aSymbol) const;
    void FillSingleNameList(TSingleNameList& aList, uint16_t aNameID, bool aSymbol) const;
    void FromSingleNameList(const TSingleNameList& aList, uint16_t aNameID) {
        fNameList.FromSingleNameList(aList, aNameID);
    }
    std::string GetBestNameString(bool aSymbol, uint16_t aNameID) const;
    TNamePlatformList* FindPreferredPlatform() const;
    TAdditionalFontNameInfo GetAdditionalFontNameInfoEx(int aPlatformID, int aEncodingID) const;
    void AddFontNameInfo(TGeneralFontInfoItem& aItem, int aPlatformID, int aEncodingID) const;

    TNameList& NameList() { return fNameList; }
    const TNameList& NameList() const { return fNameList; }

private:
    void Load(TStream& aStream, bool aLight);
    TNamePlatformList* PlatformAndLanguage(int aPlatformID, int aEncodingID, uint16_t& aLanguage) const;

    TNameList fNameList;
};

// The language a system LCID falls back to within its primary language.
int32_t PrimaryLanguageDefaultLcid(int32_t aLcid);

} // namespace fontengine
