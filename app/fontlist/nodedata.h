// The per-font user data and state that travel beside a view's font data: one info row per font,
// in the order of the font data's rows, patched in place by change notifications.
#pragma once

#include "app/fontlist/fontdata.h"
#include "foundation/cardinallist.h"
#include "foundation/exceptions.h"
#include "foundation/readerwriter.h"
#include "service/db/db.h"
#include "service/payloads/changenotification.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service {
class TGridCursor;
}

namespace app {

using service::TChangeNotification;
using service::TChangeNotificationField;

class TFontInfoRow {
public:
    TFontInfoRow() = default;
    // Reads one row's eleven values; the reader's errors pass through.
    explicit TFontInfoRow(foundation::TCustomReader& aReader);
    // The same from a grid read in place.
    explicit TFontInfoRow(service::TGridCursor& aReader);

    // Applies one change notification.
    void Update(const TChangeNotification& aChange);

    foundation::TCardinalList TagIds;
    int32_t FontId = 0;
    int32_t CollectionId = 0;
    bool Available = false;
    bool Installed = false;
    bool Loaded = false;
    int32_t FoundryId = 0;
    std::string Foundry;
    int32_t Rating = 0;
    bool Grouped = false;
    bool HasTags = false;
    bool TagsDirty = false;
    std::string TagString;
    std::string Comment;
    std::string ResPath;

private:
    template <class TReader> void ReadFields(TReader& aReader);
};

// The tag manager's resolution: empties the ids, reads the text's ids into them and replaces the
// text by the names; true when an id had no known tag.
using TIdsToStrings = std::function<bool(std::string& aTagText, foundation::TCardinalList& aIds)>;

// Resolves a record's tag text (TagString into names, TagIds, TagsDirty) once, marking it in
// HasTags; later calls do nothing. Without a resolver the ids stay as the text shows them.
template <typename TRecord> void ResolveTagFields(TRecord& aRecord, const TIdsToStrings& aIdsToStrings) {
    if (aRecord.HasTags) return;
    if (aIdsToStrings) {
        aRecord.TagsDirty = aIdsToStrings(aRecord.TagString, aRecord.TagIds);
    } else {
        aRecord.TagIds.clear();
        if (!aRecord.TagString.empty()) aRecord.TagIds.FromCommaSeparated(aRecord.TagString);
        aRecord.TagsDirty = false;
    }
    aRecord.HasTags = true;
}
inline void ResolveTags(TFontInfoRow& aRow, const TIdsToStrings& aIdsToStrings) {
    ResolveTagFields(aRow, aIdsToStrings);
}

class TFontInfoSet : public std::vector<std::unique_ptr<TFontInfoRow>> {
public:
    // Appends the rows of the serialised set (the buffer is neither copied nor kept). Errors are
    // raised; the rows read before one stay in the set.
    bool DeSerialize(const void* aData, uint32_t aSize);
    void Clear() { clear(); }
    int Count() const { return int(size()); }
    // Raises the list's range error outside the set.
    TFontInfoRow& Items(size_t aIndex) const;
};

// Reads a view's two per-font grids: the font data into packed rows and the info rows, side by
// side when the view is large. The info rows' errors are raised as DeSerialize raises them; a font
// grid that cannot be read leaves the rows read before the fault (false).
bool ReadFontView(const void* aFontData, size_t aFontDataSize, const void* aFontInfo, size_t aFontInfoSize,
                  TFontDataSet& aData, TFontInfoSet& aInfo);

} // namespace app

namespace app {

using service::TDBField;
using service::TDBResultSet;
using service::TDBRow;

enum class TNodeKind : uint8_t { nkFont = 0, nkFamily = 1, nkCategory = 2 };

// What a row of the tree stands for: a font row's own data, or a family or category row's
// representative font. Neither pointer is owned; both live as long as the view's sets.
struct TNodeInfo {
    uint8_t Level = 0;
    TNodeKind Kind = TNodeKind::nkFont;
    uint32_t FamilyCount = 0;
    uint32_t FontCount = 0;
    const TFontRow* Data = nullptr;
    TFontInfoRow* Info = nullptr;
};

} // namespace app
