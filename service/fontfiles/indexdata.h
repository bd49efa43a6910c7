// One font resource (a file, or a PFM and its PFB) on its way from a locator to the catalogue.
#pragma once

#include "foundation/pathinfo.h"
#include "service/fontfiles/fontformats.h"
#include "service/fontfiles/fontinformation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service {

class TResourceInformation {
public:
    ~TResourceInformation() { Clear(); }
    // Frees the contents.
    void Clear() {
        fData.reset();
        fDataSize = 0;
    }
    // Takes a copy of the contents.
    void SetData(const void* aData, uint32_t aSize);
    void SetData(std::unique_ptr<uint8_t[]> aData, uint32_t aSize) {
        fData = std::move(aData);
        fDataSize = aSize;
    }
    const uint8_t* Data() const { return fData.get(); }
    uint32_t DataSize() const { return fDataSize; }
    // The contents shared with a font that parses them in place: they stay while either holds them.
    std::shared_ptr<const uint8_t> SharedData() const {
        return std::shared_ptr<const uint8_t>(fData, fData.get());
    }

    uint64_t fCreated = 0;
    std::string fFileUpName;
    uint64_t fModified = 0;
    bool fNewPath = false;
    int32_t fPathId = 0;
    int32_t fParentPathId = 0;
    foundation::TPathInfo fPathInfo;
    int32_t fResId = 0;
    std::u16string fSignature1; // SHA-512, one unit per digest byte
    uint32_t fSignature2 = 0;   // MurmurHash2A
    uint32_t fSize = 0;

private:
    std::shared_ptr<uint8_t[]> fData;
    uint32_t fDataSize = 0;
};

// One item for a single file, two for a Type 1 font: the PFM first, its PFB second.
class TResourceInformationList : public std::vector<std::unique_ptr<TResourceInformation>> {
public:
    void ClearStreams() {
        for (auto& r : *this)
            r->Clear();
    }
};

class TFontIndexData;
// Reads the file contents into the index data (the locator provider's reader).
using TGrabResourceProc = std::function<bool(TFontIndexData&)>;

class TFontIndexData {
public:
    explicit TFontIndexData(TGrabResourceProc aGrabProc = {}, char aLocation = '?')
        : fGrabProc(std::move(aGrabProc)), fLocation(aLocation) {}
    virtual ~TFontIndexData() = default;

    std::unique_ptr<TFontFormat> fFont;
    TFontFormatInformationList fFontInfo;
    TResourceInformationList fResInfo;
    int32_t fCollectionId = 0;
    int32_t fResourceId = 0;
    uint32_t fTouchTime = 0;
    int32_t fVaultId = 0;
    TGrabResourceProc fGrabProc;
    // The letter of the locator provider that found the file ('?': none).
    char fLocation;
    bool fNotAccessible = false;
    bool fMarkedDirty = false;
};

// A finished folder: no files; ResourceId carries the folder's path id.
class TPreIndexerNotification : public TFontIndexData {
public:
    using TFontIndexData::TFontIndexData;
    // The walk went into every sub-folder, so a known sub-folder it did not meet is gone.
    bool fRecursive = false;
};

using TFontIndexDataList = std::vector<std::unique_ptr<TFontIndexData>>;

struct TFontSQLInsertIds {
    int32_t FamilyId = 0;
    int32_t FamilyPrefId = 0;
    int32_t FileFoundryId = 0;
    int32_t SysFoundryId = 0;
};

} // namespace service
