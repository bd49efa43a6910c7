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
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
    friend class TFontInfoSet;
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

// A view's info rows as the tree keeps them: every row's values packed (four numbers, a byte of
// flags and three texts in one arena, each text its place there, a text repeated from the row
// before stored once), and a row
// object made only for the rows asked for one (those on screen, those changed). A large view holds
// a million rows.
class TFontInfoSet {
public:
    TFontInfoSet() = default;
    TFontInfoSet(const TFontInfoSet&) = delete;
    TFontInfoSet& operator=(const TFontInfoSet&) = delete;

    // Appends the rows of the serialised set (the buffer is neither copied nor kept). Errors are
    // raised; the rows read before one stay in the set.
    bool DeSerialize(const void* aData, uint32_t aSize);
    // The same read in aStretches stretches side by side whatever the grid's size, as a large grid
    // is read (for the fuzz target, whose inputs are small).
    bool DeSerializeInStretches(const void* aData, uint32_t aSize, size_t aStretches);
    // Appends aRows rows laid out as the rows after a grid's head (a later part of a view's reply;
    // the buffer is neither copied nor kept). Errors are raised as DeSerialize raises them, the
    // rows read before one kept. aStretches 0: as the part's size asks.
    void AppendRows(const void* aData, uint32_t aSize, uint32_t aRows, size_t aStretches = 0);
    void Clear();
    // A set of its own with the same rows, changes made to a row's object included.
    std::unique_ptr<TFontInfoSet> Copy() const;
    int Count() const { return int(fRows.size()); }
    size_t size() const { return fRows.size(); }
    bool empty() const { return fRows.empty(); }
    // The row's object, made from its packed values when first asked for and kept while the set
    // lives: changes to a row go to it. Raises the list's range error outside the set.
    TFontInfoRow& Items(size_t aIndex) const;
    TFontInfoRow* operator[](size_t aIndex) const { return &Items(aIndex); }
    // A walk over the rows that makes every row's object (for small sets and checks); the passes
    // over a view's rows read the packed values below instead.
    struct TRowRef {
        TFontInfoRow* Row;
        TFontInfoRow* operator->() const { return Row; }
        TFontInfoRow& operator*() const { return *Row; }
        TFontInfoRow* get() const { return Row; }
    };
    class TIterator {
    public:
        TIterator(const TFontInfoSet* aSet, size_t aAt) : fSet(aSet), fAt(aAt) {}
        TRowRef operator*() const { return {&fSet->Items(fAt)}; }
        TIterator& operator++() {
            ++fAt;
            return *this;
        }
        bool operator!=(const TIterator& aOther) const { return fAt != aOther.fAt; }

    private:
        const TFontInfoSet* fSet;
        size_t fAt;
    };
    TIterator begin() const { return {this, 0}; }
    TIterator end() const { return {this, fRows.size()}; }
    TRowRef at(size_t aIndex) const { return {&Items(aIndex)}; }

    // A row's values without making its object (a made row's own values win), for the passes over
    // every row; inside the set only.
    int32_t FontId(size_t aIndex) const { return Made(aIndex) ? Made(aIndex)->FontId : fRows[aIndex].FontId; }
    int32_t CollectionId(size_t aIndex) const {
        return Made(aIndex) ? Made(aIndex)->CollectionId : fRows[aIndex].CollectionId;
    }
    int32_t FoundryId(size_t aIndex) const {
        return Made(aIndex) ? Made(aIndex)->FoundryId : fRows[aIndex].FoundryId;
    }
    int32_t Rating(size_t aIndex) const { return Made(aIndex) ? Made(aIndex)->Rating : fRows[aIndex].Rating; }
    bool Available(size_t aIndex) const {
        return Made(aIndex) ? Made(aIndex)->Available : Flag(aIndex, kAvailable);
    }
    bool Installed(size_t aIndex) const {
        return Made(aIndex) ? Made(aIndex)->Installed : Flag(aIndex, kInstalled);
    }
    bool Loaded(size_t aIndex) const { return Made(aIndex) ? Made(aIndex)->Loaded : Flag(aIndex, kLoaded); }
    bool Grouped(size_t aIndex) const {
        return Made(aIndex) ? Made(aIndex)->Grouped : Flag(aIndex, kGrouped);
    }
    std::string_view Foundry(size_t aIndex) const {
        return Made(aIndex) ? std::string_view(Made(aIndex)->Foundry) : Text(fRows[aIndex].Foundry);
    }
    std::string_view TagString(size_t aIndex) const {
        return Made(aIndex) ? std::string_view(Made(aIndex)->TagString) : Text(fRows[aIndex].Tags);
    }
    std::string_view Comment(size_t aIndex) const {
        return Made(aIndex) ? std::string_view(Made(aIndex)->Comment) : Text(fRows[aIndex].Comment);
    }
    // Bytes held, for the benchmarks.
    size_t Footprint() const;
    // Whether the other set's rows hold the same values as this one's, changes made to a row's
    // object counted.
    bool SameValues(const TFontInfoSet& aOther) const;

private:
    enum : uint8_t { kAvailable = 1, kInstalled = 2, kLoaded = 4, kGrouped = 8 };
    // A text's place in the arena, where its byte count comes first; none for an empty text. Most
    // rows' texts are empty or the row before's: a place each is the smaller row.
    static constexpr uint32_t kNoText = std::numeric_limits<uint32_t>::max();
    struct TTextAt {
        uint32_t At = kNoText;
    };
    struct TPacked {
        int32_t FontId, CollectionId, FoundryId, Rating;
        TTextAt Foundry, Tags, Comment;
        uint8_t Flags;
    };
    static_assert(sizeof(TPacked) <= 32, "a million rows of a view are held twice while one replaces another");
    const TFontInfoRow* Made(size_t aIndex) const {
        if ((fMadeMarks[aIndex / 64] >> (aIndex % 64) & 1) == 0) return nullptr;
        const auto made = fMade.find(aIndex);
        return made == fMade.end() ? nullptr : made->second.get();
    }
    bool Flag(size_t aIndex, uint8_t aFlag) const { return (fRows[aIndex].Flags & aFlag) != 0; }
    std::string_view Text(const TTextAt& aText) const {
        if (aText.At == kNoText) return {};
        uint32_t length;
        std::memcpy(&length, fArena.data() + aText.At, sizeof length);
        return std::string_view(fArena.data() + aText.At + sizeof length, length);
    }
    // The text's place in the arena; the same as the row before's, when the text is.
    TTextAt PutText(const std::string& aText, TTextAt aBefore);
    void Put(const TFontInfoRow& aRow);
    // DeSerialize in aStretches stretches (0: as the grid's size asks).
    bool Read(const void* aData, uint32_t aSize, size_t aStretches);
    // Appends aRows rows read through aReader.
    void ReadRows(service::TGridCursor& aReader, uint32_t aRows);
    // Appends aRows rows from aStart of the aSize bytes at aBytes, in aStretches stretches (0: as
    // their size asks).
    void ReadRowsFrom(const uint8_t* aBytes, uint32_t aSize, size_t aStart, uint32_t aRows,
                      size_t aStretches);
    // The room for aRows more rows.
    void Reserve(size_t aRows);
    // Appends another set's rows (moved, their texts' places shifted).
    void Append(const TFontInfoSet& aOther);

    TPodBuffer<TPacked> fRows;
    TPodBuffer<char> fArena;
    // The rows' objects, none until asked for: a few (those on screen, those changed) of a million
    // rows, each marked by its bit.
    mutable std::unordered_map<size_t, std::unique_ptr<TFontInfoRow>> fMade;
    mutable TPodBuffer<uint64_t> fMadeMarks;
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
// representative font. The row and the info row are the view's sets', valid as long as those live.
struct TNodeInfo {
    uint8_t Level = 0;
    TNodeKind Kind = TNodeKind::nkFont;
    uint32_t FamilyCount = 0;
    uint32_t FontCount = 0;
    TFontRow Data;
    TFontInfoRow* Info = nullptr;
};

} // namespace app
