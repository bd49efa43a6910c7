// The exchange file of users' notes, ratings and tags: an XML document that names each font by a
// content key (its UID) instead of a catalogue id, so that it still matches after a rebuild of the
// catalogue or on another computer. Written as plain text line by line, read through a DOM.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_node;
}

namespace service {

using foundation::Exception;
FOUNDATION_EXCEPTION(EFontDataExchangerException, Exception);

struct TFontDataItem {
    int32_t FontId = 0;       // export only, not written
    std::string FullFontName; // export only, not written
    int32_t FileIndex = 0;
    int32_t Sig2 = 0;
    int32_t Size = 0;
    int32_t Modified = 0;
    std::string Comment;
    int32_t Rating = 0;
    std::string Tags; // tag names joined by ","

    // Reads the children of a FontItem element; raises on an unknown one.
    void ReadXMLProperties(const pugi::xml_node& aNode);
    void ReadXMLProperty(const pugi::xml_node& aNode);
    // Sets the four values from the UID text; a part that is not hexadecimal reads as 0.
    void SetUID(std::string_view aText);
    std::string UID() const;
};

using TFontDataList = std::vector<TFontDataItem>;

class TFontDataExchanger : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFontDataExchanger, EFontDataExchangerException);

    // Sets the version to 1; the items stay.
    void Clear() { Version = 1; }
    void AddFontExportData(int32_t aFontId, const std::string& aFullFontName, int32_t aFileIndex,
                           int32_t aSig2, int32_t aSize, int32_t aModified, const std::string& aComment,
                           int32_t aRating, const std::string& aTags);

    // The whole document; sets the version to 2.
    std::string SaveToStream();
    // Writes the document to a temporary file beside aFilename and renames it into place, so that a
    // failed write never leaves a cut file behind. Raises when the file cannot be written.
    void SaveToFile(const std::string& aFilename);
    // Clear, parse, then append the items read. Raises on text the parser rejects, on an unknown
    // element inside the data element or an item, and on a version or rating that is no integer.
    void LoadFromStream(std::string_view aData);
    // Reads a regular file of at most kMaxFileSize bytes and loads it.
    void LoadFromFile(const std::string& aFilename);
    void Assign(TFontDataExchanger& aSource) { LoadFromStream(aSource.SaveToStream()); }

    TFontDataList& FontDataList() { return fFontDataList; }
    const std::string& Name() const { return FName; }

    static constexpr int64_t kMaxFileSize = 256 * 1024 * 1024;

    int Version = 1;
    std::string FName;

private:
    TFontDataList fFontDataList;
};

} // namespace service
