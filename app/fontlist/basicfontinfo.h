// The self-contained record of one font that printing, export and the sample panel keep after the
// tree's view data is gone.
#pragma once

#include "app/fontlist/fontlibrary.h"
#include "app/fontlist/nodedata.h"
#include "service/payloads/fontinformation.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace app {

using service::TFontType;
using service::ftUnknown;
using service::ftTrueType_Obsolete;
using service::ftOpenTypeTT;
using service::ftOpenTypeCFF;
using service::ftPostScript;

class TBasicFontInfo {
public:
    TBasicFontInfo() = default;
    TBasicFontInfo(int32_t aFontId, int32_t aCollectionId, std::string aFullFontName, std::string aFamilyName,
                   TFontType aFontType, bool aIsItalic, int32_t aWeight, bool aLoaded);
    // From a row of the tree; the italic text is read as a Boolean (its conversion error passes).
    explicit TBasicFontInfo(const TNodeInfo& aNode);
    TBasicFontInfo(const TBasicFontInfo&) = default;

    int32_t CollectionId() const { return fCollectionId; }
    int32_t FontId() const { return fFontId; }
    TFontType FontType() const { return fFontType; }
    const std::string& FullFontName() const { return fFullFontName; }
    const std::string& FamilyName() const { return fFamilyName; }
    bool IsItalic() const { return fIsItalic; }
    int32_t Weight() const { return fWeight; }
    bool Loaded() const { return fLoaded; }

    // Writes the font's whole file as the system holds it under the full name: only TrueType and
    // OpenType fonts, and only files above 500 bytes; false otherwise, writing nothing.
    bool SaveFontToStream(std::ostream& aStream) const;

    // Open to the client layer's modules, which fill records of their own.
    int32_t fCollectionId = 0;
    int32_t fFontId = 0;
    TFontType fFontType = ftUnknown;
    std::string fFullFontName;
    std::string fFamilyName;
    bool fIsItalic = false;
    int32_t fWeight = 0;
    bool fLoaded = false;
};

using TBasicFontList = std::vector<std::unique_ptr<TBasicFontInfo>>;

} // namespace app
