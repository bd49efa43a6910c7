/*
 * Reads the font state grid into a compact set of rows and keeps those rows current as changes
 * arrive. Each row is a fixed record whose texts are offsets into one shared store, and a full row
 * object is made from it when Items is first asked for that row. Large grids are read in stretches
 * on separate sets, then joined in row order so that rows and faults come out as in a single read.
 * ReadFontView reads the font data and these rows together, on two threads when the font data is
 * large.
 */
#include "app/fontlist/nodedata.h"

#include "app/fontlist/sorting.h"
#include "foundation/performancemanager.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "service/db/gridcursor.h"
#include "service/payloads/viewcolumns.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <iterator>
#include <limits>

namespace app {

namespace {

// Only the exact text "Y" is true: "y", "Yes" and the empty text are not.
bool ReadYes(foundation::TCustomReader& aReader) {
    return aReader.ReadWideString() == u"Y";
}
// This overload lets the one ReadFields template serve both kinds of reader.
bool ReadYes(service::TGridCursor& aReader) {
    return aReader.ReadYes();
}

} // namespace

// The state grid's columns in the order a row's reading takes them.
constexpr std::string_view kFontInfoReadOrder[] = {"font_id", "collection_id", "available", "installed",
                                                   "loaded",  "foundry_id",    "foundry",   "rating",
                                                   "grouped", "tags",          "comment"};
// The column names in the data are skipped unread, so position alone ties a value to its field. A
// column moved on one side must fail here, at compile time.
static_assert(service::ViewColumnsAre(service::kFontInfoColumns, kFontInfoReadOrder),
              "the rows are read in another order than the view generator selects their columns");

// Each call takes the next value from the reader, so the order of these statements is the format.
// A fault part way leaves the later fields with their earlier values.
template <class TReader> void TFontInfoRow::ReadFields(TReader& aReader) {
    FontId = aReader.ReadInteger();
    CollectionId = aReader.ReadInteger();
    Available = ReadYes(aReader);
    Installed = ReadYes(aReader);
    Loaded = ReadYes(aReader);
    FoundryId = aReader.ReadInteger();
    Foundry = aReader.ReadString();
    Rating = aReader.ReadInteger();
    Grouped = ReadYes(aReader);
    TagString = aReader.ReadString();
    Comment = aReader.ReadString();
}

TFontInfoRow::TFontInfoRow(foundation::TCustomReader& aReader) {
    ReadFields(aReader);
}

TFontInfoRow::TFontInfoRow(service::TGridCursor& aReader) {
    ReadFields(aReader);
}

// Changes just the fields that the notification's kind stands for.
void TFontInfoRow::Update(const TChangeNotification& aChange) {
    switch (aChange.Field()) {
    case service::nfAvailable: Available = aChange.Available(); break;
    case service::nfInstalled: Installed = aChange.Installed(); break;
    case service::nfLoaded: Loaded = aChange.Loaded(); break;
    case service::nfInstalledLoaded:
        Installed = aChange.Installed();
        Loaded = aChange.Loaded();
        break;
    case service::nfFoundry:
        FoundryId = aChange.FoundryId();
        Foundry = aChange.Foundry();
        break;
    case service::nfRating: Rating = aChange.Rating(); break;
    case service::nfGrouped: Grouped = aChange.Grouped(); break;
    case service::nfTags:
        TagString = aChange.Tags();
        // These flags move with the text: a tag change leaves HasTags false and TagsDirty true,
        // even if the new text equals the old.
        HasTags = false;
        TagsDirty = true;
        break;
    case service::nfComment: Comment = aChange.Comment(); break;
    // Nothing in the row follows from these kinds. With no default case, a compiler's switch
    // warning can point out a kind added later.
    case service::nfUnknown:
    case service::nfResources: break;
    }
}

// Makes the row object on first use and returns the same one afterwards. Although const, the call
// writes to fMade and fMadeMarks, so threads must not make rows of one set at the same time.
TFontInfoRow& TFontInfoSet::Items(size_t aIndex) const {
    if (aIndex >= fRows.size())
        throw foundation::Exception(foundation::SafeFormat("List index out of bounds (%d)", {int64_t(aIndex)}));
    std::unique_ptr<TFontInfoRow>& made = fMade[aIndex];
    if (!made) {
        // One bit per row: row 70 is bit 6 of word 1. The word exists because Put and Append keep
        // one for each 64 rows begun.
        fMadeMarks[aIndex / 64] |= uint64_t(1) << (aIndex % 64);
        const TPacked& packed = fRows[aIndex];
        made = std::make_unique<TFontInfoRow>();
        made->FontId = packed.FontId;
        made->CollectionId = packed.CollectionId;
        made->Available = packed.Flags & kAvailable;
        made->Installed = packed.Flags & kInstalled;
        made->Loaded = packed.Flags & kLoaded;
        made->FoundryId = packed.FoundryId;
        made->Foundry = Text(packed.Foundry);
        made->Rating = packed.Rating;
        made->Grouped = packed.Flags & kGrouped;
        made->TagString = Text(packed.Tags);
        made->Comment = Text(packed.Comment);
    }
    return *made;
}

// Destroys the row objects too, so references obtained from Items end here.
void TFontInfoSet::Clear() {
    fRows = {};
    fArena = {};
    fMade.clear();
    fMadeMarks = {};
}

// The made row objects are copied as well, so changes applied to them carry over, and later edits
// to one set don't show in the other.
std::unique_ptr<TFontInfoSet> TFontInfoSet::Copy() const {
    auto copy = std::make_unique<TFontInfoSet>();
    auto same = [](auto& aTo, const auto& aFrom) {
        aTo.resize(aFrom.size());
        // An empty source is left out because memcpy must not be given a null pointer, even for
        // zero bytes.
        if (!aFrom.empty()) std::memcpy(aTo.data(), aFrom.data(), aFrom.size() * sizeof(aFrom[0]));
    };
    same(copy->fRows, fRows);
    same(copy->fArena, fArena);
    same(copy->fMadeMarks, fMadeMarks);
    // An entry can be null: Items adds it before allocating the row, and that allocation may
    // throw.
    for (const auto& [row, made] : fMade)
        copy->fMade[row] = made ? std::make_unique<TFontInfoRow>(*made) : nullptr;
    return copy;
}

// Compares through the accessors, row by row in order. The packed records can't be compared
// directly, since equal texts may lie at different offsets in the two stores.
bool TFontInfoSet::SameValues(const TFontInfoSet& aOther) const {
    if (fRows.size() != aOther.fRows.size()) return false;
    for (size_t i = 0; i < fRows.size(); ++i) {
        if (FontId(i) != aOther.FontId(i) || CollectionId(i) != aOther.CollectionId(i) ||
            FoundryId(i) != aOther.FoundryId(i) || Rating(i) != aOther.Rating(i) ||
            Available(i) != aOther.Available(i) || Installed(i) != aOther.Installed(i) ||
            Loaded(i) != aOther.Loaded(i) || Grouped(i) != aOther.Grouped(i) ||
            Foundry(i) != aOther.Foundry(i) || TagString(i) != aOther.TagString(i) ||
            Comment(i) != aOther.Comment(i))
            return false;
    }
    return true;
}

// An estimate in bytes: capacities rather than sizes, and four pointers of overhead allowed per
// made row. Text that a made row's strings hold on the heap is not counted.
size_t TFontInfoSet::Footprint() const {
    return fRows.capacity() * sizeof(TPacked) + fArena.capacity() + fMadeMarks.capacity() * 8 +
           fMade.size() * (sizeof(TFontInfoRow) + 4 * sizeof(void*));
}

// Stores a text as a four-byte length followed by its bytes, and returns where the length starts.
// In an empty store "Arial" takes bytes 0 to 8 and gives offset 0; the next text starts at 9.
TFontInfoSet::TTextAt TFontInfoSet::PutText(const std::string& aText, TTextAt aBefore) {
    if (aText.empty()) return {};
    // A run of rows with the same foundry, tags or comment shares one stored text.
    if (Text(aBefore) == aText) return aBefore;
    const uint32_t length = uint32_t(aText.size());
    const size_t bytes = sizeof length + aText.size();
    // Offsets must fit 32 bits and stay below kNoText, the mark for a row without that text.
    if (aText.size() >= kNoText || fArena.size() + bytes >= kNoText)
        throw foundation::Exception("The info rows' texts exceed their store");
    const TTextAt at{uint32_t(fArena.size())};
    // Growing at least twofold keeps the store from being moved for each new text. The first nine
    // bytes reserve 4105.
    if (fArena.size() + bytes > fArena.capacity())
        fArena.reserve(std::max(fArena.capacity() * 2, fArena.size() + bytes + 4096));
    const size_t end = fArena.size();
    fArena.resize(end + bytes);
    // Offsets follow text lengths and need not be aligned, hence memcpy rather than a direct write
    // of the integer.
    std::memcpy(fArena.data() + end, &length, sizeof length);
    std::memcpy(fArena.data() + end + sizeof length, aText.data(), aText.size());
    return at;
}

// The texts go in first: if the store is full, PutText throws before the row is added, and the
// earlier rows stand.
void TFontInfoSet::Put(const TFontInfoRow& aRow) {
    const TPacked* before = fRows.empty() ? nullptr : &fRows.back();
    TPacked packed{aRow.FontId,
                   aRow.CollectionId,
                   aRow.FoundryId,
                   aRow.Rating,
                   PutText(aRow.Foundry, before ? before->Foundry : TTextAt{}),
                   PutText(aRow.TagString, before ? before->Tags : TTextAt{}),
                   PutText(aRow.Comment, before ? before->Comment : TTextAt{}),
                   uint8_t((aRow.Available ? kAvailable : 0) | (aRow.Installed ? kInstalled : 0) |
                           (aRow.Loaded ? kLoaded : 0) | (aRow.Grouped ? kGrouped : 0))};
    fRows.push_back(packed);
    // Row 65 needs the second word of marks.
    if (fMadeMarks.size() * 64 < fRows.size()) fMadeMarks.push_back(0);
}

void TFontInfoSet::Reserve(size_t aRows) {
    fRows.reserve(fRows.size() + aRows);
    fMadeMarks.reserve((fRows.size() + aRows + 63) / 64);
}

void TFontInfoSet::ReadRows(service::TGridCursor& aReader, uint32_t aRows) {
    // One row read after the other into the same record, through the row's own reading.
    TFontInfoRow row;
    // A fault in ReadFields skips Put, so a row cut short is not kept while those before it are.
    for (uint32_t i = 0; i < aRows; ++i) {
        row.ReadFields(aReader);
        Put(row);
    }
}

// Takes the packed values alone; row objects made in aOther are not carried over.
void TFontInfoSet::Append(const TFontInfoSet& aOther) {
    if (fArena.size() + aOther.fArena.size() >= kNoText)
        throw foundation::Exception("The info rows' texts exceed their store");
    const uint32_t shift = uint32_t(fArena.size());
    fArena.resize(fArena.size() + aOther.fArena.size());
    if (!aOther.fArena.empty())
        std::memcpy(fArena.data() + shift, aOther.fArena.data(), aOther.fArena.size());
    // Offsets count from the start of their own store: with 100 bytes already here, a text at 9
    // moves to 109. The mark for no text must stay unshifted.
    auto moved = [shift](TTextAt aText) {
        if (aText.At != kNoText) aText.At += shift;
        return aText;
    };
    fRows.reserve(fRows.size() + aOther.fRows.size());
    for (TPacked packed : aOther.fRows) {
        packed.Foundry = moved(packed.Foundry);
        packed.Tags = moved(packed.Tags);
        packed.Comment = moved(packed.Comment);
        fRows.push_back(packed);
    }
    const size_t marks = fMadeMarks.size();
    fMadeMarks.resize((fRows.size() + 63) / 64);
    // Zeroes the added words. New rows that fall in the last old word already have clear bits,
    // since Items marks existing rows only.
    std::fill(fMadeMarks.data() + marks, fMadeMarks.data() + fMadeMarks.size(), 0);
}

bool TFontInfoSet::DeSerialize(const void* aData, uint32_t aSize) {
    return Read(aData, aSize, 0);
}

bool TFontInfoSet::DeSerializeInStretches(const void* aData, uint32_t aSize, size_t aStretches) {
    // Zero would let the size decide, so at least one stretch is asked for.
    return Read(aData, aSize, std::max<size_t>(1, aStretches));
}

// The grid starts with a column count, a row count and the column names. Rows are added after
// those already held, and faults are raised as exceptions, not returned as false.
bool TFontInfoSet::Read(const void* aData, uint32_t aSize, size_t aStretches) {
    service::TGridCursor reader(aData, aSize);
    const int32_t columns = reader.ReadInteger();
    const uint32_t rows = reader.ReadCardinal();
    for (int32_t i = 0; i < columns; ++i)
        reader.SkipString();
    ReadRowsFrom(static_cast<const uint8_t*>(aData), aSize, aSize - reader.Remaining(), rows, aStretches);
    return true;
}

// Here the data starts directly at the first row, and the caller supplies the count.
void TFontInfoSet::AppendRows(const void* aData, uint32_t aSize, uint32_t aRows, size_t aStretches) {
    ReadRowsFrom(static_cast<const uint8_t*>(aData), aSize, 0, aRows, aStretches);
}

void TFontInfoSet::ReadRowsFrom(const uint8_t* aBytes, uint32_t aSize, size_t aStart, uint32_t aRows,
                                size_t aStretches) {
    // A row takes at least eleven values of two bytes: a count the bytes cannot hold reserves nothing.
    if (uint64_t(aRows) * 22 <= aSize - aStart) Reserve(aRows);
    // A large grid is read in a few stretches side by side, as the font data is. The first stretch
    // reads into this set, the others into sets of their own, appended in order; a fault raises as
    // when read in one go, with the rows before it kept. Where the walk refuses a value the rows'
    // reading takes, the rest is read on from the stretch before, as in one go.
    constexpr size_t kSideBySideFrom = 1 << 20;
    constexpr size_t kFields = std::size(kFontInfoReadOrder); // the values a row's reading takes
    const bool large = aSize - aStart >= kSideBySideFrom && aRows >= 4 * GridStretches();
    // A stretch count from the caller overrides the size test.
    const size_t count = aStretches > 0 ? aStretches : large ? GridStretches() : 1;
    if (count == 1) {
        service::TGridCursor reader(aBytes + aStart, aSize - aStart);
        ReadRows(reader, aRows);
        return;
    }
    // Stretch 0 writes straight into this set, so its old sizes are needed to undo that.
    const size_t rowsBefore = fRows.size(), textsBefore = fArena.size();
    std::vector<std::unique_ptr<TFontInfoSet>> sets(count + 1);
    std::vector<std::exception_ptr> failures(count + 1);
    const std::vector<TGridStretch> placed = ReadGridInStretches(
        aBytes, aSize, aStart, aRows, kFields, count,
        [&](size_t k, const TGridStretch& aPlace) {
            try {
                TFontInfoSet* into = this;
                if (k > 0) {
                    sets[k] = std::make_unique<TFontInfoSet>();
                    into = sets[k].get();
                    into->Reserve(aPlace.Rows);
                }
                service::TGridCursor cursor(aBytes + aPlace.Pos, aSize - aPlace.Pos);
                into->ReadRows(cursor, aPlace.Rows);
                // The cursor runs to the end of all the bytes, so this is an offset into the whole
                // grid: of 1000 bytes with 250 remaining, 750.
                return aSize - cursor.Remaining();
            } catch (...) {
                // Held back until the stretches before it have been joined.
                failures[k] = std::current_exception();
                return kStretchStoppedShort;
            }
        },
        aStretches > 0 ? 1 : kLeastRowsPlaced);
    if (placed.empty()) {
        // The walk and the rows' reading parted ways: the grid again, in one go.
        fRows.resize(rowsBefore);
        fMadeMarks.resize((rowsBefore + 63) / 64);
        // Rows kept from before refer to texts below this size, so their offsets stay valid.
        fArena.resize(textsBefore);
        service::TGridCursor again(aBytes + aStart, aSize - aStart);
        ReadRows(again, aRows);
        return;
    }
    for (size_t k = 0; k < placed.size(); ++k) {
        // Joining comes before raising: if stretch 1 of three fails, the rows of stretch 0 and the
        // good rows of stretch 1 stay, and stretch 2 is dropped.
        if (sets[k]) Append(*sets[k]);
        if (failures[k]) std::rethrow_exception(failures[k]);
    }
}

// Returns the font data's verdict; a fault in the info rows comes as an exception. With no info
// bytes, aInfo is left untouched.
bool ReadFontView(const void* aFontData, size_t aFontDataSize, const void* aFontInfo, size_t aFontInfoSize,
                  TFontDataSet& aData, TFontInfoSet& aInfo) {
    // Below this the second thread costs more than it saves.
    constexpr size_t kSideBySideFrom = 1 << 20;
    if (aFontDataSize < kSideBySideFrom || aFontInfoSize == 0) {
        const bool read = aData.DeSerialize(aFontData, aFontDataSize);
        if (aFontInfoSize > 0) aInfo.DeSerialize(aFontInfo, uint32_t(aFontInfoSize));
        return read;
    }
    // The font data is the longer read: it starts at once on this thread, the info rows on
    // another thread, whose start may lag.
    std::future<void> info;
    try {
        // Without the async policy the task could be deferred until get(), after the font data.
        info = std::async(std::launch::async, [&] { aInfo.DeSerialize(aFontInfo, uint32_t(aFontInfoSize)); });
    } catch (const std::system_error&) {
        // No thread to be had: one after the other.
        const bool read = aData.DeSerialize(aFontData, aFontDataSize);
        aInfo.DeSerialize(aFontInfo, uint32_t(aFontInfoSize));
        return read;
    }
    bool read = false;
    try {
        read = aData.DeSerialize(aFontData, aFontDataSize);
    } catch (...) {
        // The task still uses aInfo and the caller's bytes, so it must end first. Unlike get(),
        // wait() doesn't raise the task's own fault, so the font data's goes out.
        info.wait();
        throw;
    }
    // An info-row fault is raised here, as when read one after the other.
    info.get();
    return read;
}

} // namespace app
