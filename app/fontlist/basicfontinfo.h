// The self-contained record of one font that printing, export and the sample panel keep after the
// tree's view data is gone.
#pragma once

#include "app/fontlist/fontlibrary.h"
#include "app/fontlist/nodedata.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace app {

class TBasicFontInfo {
public:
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

private:
    int32_t fCollectionId;
    int32_t fFontId;
    TFontType fFontType;
    std::string fFullFontName;
    std::string fFamilyName;
    bool fIsItalic;
    int32_t fWeight;
    bool fLoaded;
};

using TBasicFontList = std::vector<std::unique_ptr<TBasicFontInfo>>;

} // namespace app
