/*
 * Builds font records from single values or from a tree row, copying the row's values out so that
 * the record no longer needs the row. It also writes a font's file to a stream, fetching the file
 * by the record's full name.
 */
#include "app/fontlist/basicfontinfo.h"

#include "app/fontlist/columns.h"

namespace app {

namespace {
// Numbers outside 0 to 7 become ftUnknown, so a bad column value cannot turn into an unnamed type.
TFontType TypeOf(int32_t aValue) {
    return aValue >= 0 && aValue <= 7 ? TFontType(aValue) : ftUnknown;
}
} // namespace

TBasicFontInfo::TBasicFontInfo(int32_t aFontId, int32_t aCollectionId, std::string aFullFontName,
                               std::string aFamilyName, TFontType aFontType, bool aIsItalic, int32_t aWeight,
                               bool aLoaded)
    : fCollectionId(aCollectionId), fFontId(aFontId), fFontType(aFontType), fFullFontName(std::move(aFullFontName)),
      fFamilyName(std::move(aFamilyName)), fIsItalic(aIsItalic), fWeight(aWeight), fLoaded(aLoaded) {}

TBasicFontInfo::TBasicFontInfo(const TNodeInfo& aNode)
    : fCollectionId(aNode.Info->CollectionId), fFontId(aNode.Info->FontId),
      fFontType(TypeOf(ColumnInt(*aNode.Data, fdFontType))),
      fFullFontName(ColumnText(*aNode.Data, fdFullName)), fFamilyName(ColumnText(*aNode.Data, fdFamilyName)),
      fIsItalic(aNode.Data->GetFieldByIndex(fdItalic).GetAsBool()), fWeight(ColumnInt(*aNode.Data, fdWeight)),
      fLoaded(aNode.Info->Loaded) {}

bool TBasicFontInfo::SaveFontToStream(std::ostream& aStream) const {
    if (fFontType != ftTrueType_Obsolete && fFontType != ftOpenTypeTT && fFontType != ftOpenTypeCFF) return false;
    std::string data;
    // A file of exactly 500 bytes is still refused. These checks come before the write, so a
    // refusal leaves the stream untouched.
    if (!GetFontFileData(fFullFontName, data) || data.size() <= 500) return false;
    aStream.write(data.data(), std::streamsize(data.size()));
    return bool(aStream);
}

} // namespace app
