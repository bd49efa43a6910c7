// A view's font data as the tree keeps it: every value of the reply's grid copied once into packed
// storage (32 bits per value, texts in one arena, a column's type once when all its values share
// it), with no object per row or field and no copy of the reply kept. A large view holds millions
// of values.
#pragma once

#include "foundation/podbuffer.h"
#include "service/db/db.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace app {

using service::TDBDataType;

using foundation::TPodBuffer;

// One value in place: what a result-set field gives, read without a field object. Valid while its
// set lives.
class TCell {
public:
    TCell() = default;
    TCell(const uint8_t* aData, int32_t aSize, TDBDataType aType)
        : fData(aData), fSize(aSize), fType(aType) {}

    TDBDataType DataType() const { return fType; }
    int32_t Size() const { return fSize; }
    bool GetIsNull() const { return fType == service::ddtNull; }
    const void* GetBlobData() const { return fSize > 0 ? fData : nullptr; }

    // As the result-set fields convert; the same errors raised.
    bool GetAsBool() const;
    int32_t GetAsInteger() const;
    int64_t GetAsInt64() const;
    double GetAsDouble() const;
    std::string GetAsWideString() const;

private:
    const uint8_t* fData = nullptr;
    int32_t fSize = 0;
    TDBDataType fType = service::ddtNull;
};

class TFontDataSet;

// Moves aPos past aRows whole rows of aColumns values of a result-set grid; false at a value the
// result-set reader refuses (aPos is then left inside the grid).
bool SkipGridRows(const uint8_t* aBytes, size_t aSize, size_t& aPos, uint32_t aRows, size_t aColumns);

// A stretch of a grid's rows, read beside the others.
struct TGridStretch {
    uint32_t FirstRow = 0, Rows = 0;
    size_t Pos = 0; // the grid offset of its first row
};
// What a stretch's read gives where it stopped before its last row.
constexpr size_t kStretchStoppedShort = SIZE_MAX;
// The stretches a large grid is read in side by side: up to eight, fewer on a smaller machine. Each
// walks and reads only its own rows, so the read shortens with every one up to that.
size_t GridStretches();
// Finds where aCount stretches of a grid's aRows rows start without one walk of the whole grid:
// each stretch's thread looks from its share of the bytes for the first place where rows like the
// grid's first ones start, and walks its stretch to the next one's, counting its rows. Only places
// every walk confirms from the first row on are given; none where any walk or look fails, or a
// stretch would hold fewer than aLeastRows rows (the caller then walks the grid).
std::vector<TGridStretch> PlaceGridStretches(const uint8_t* aBytes, size_t aSize, size_t aPos, uint32_t aRows,
                                             size_t aColumns, size_t aCount, uint32_t aLeastRows);
// Reads aRows rows of aColumns values of a grid from aPos in aCount stretches side by side, placed
// as above where that can be done. Otherwise only the first stretch's start is known: this thread
// walks the grid to each next one, starts it on a thread of its own, and reads the last. Where the
// walk stops short (no thread to be had, or a value it refuses), the rows after the last stretch
// started are read by this thread as one stretch, from where that one ended. aRead(k, stretch)
// reads stretch k, raises nothing, and gives the offset after its last row, or
// kStretchStoppedShort; k never exceeds aCount. Gives the stretches read, in order, or none where a
// stretch read whole ended elsewhere than where the next one started (the caller then reads the
// grid in one go).
constexpr uint32_t kLeastRowsPlaced = 64;
std::vector<TGridStretch> ReadGridInStretches(const uint8_t* aBytes, size_t aSize, size_t aPos,
                                              uint32_t aRows, size_t aColumns, size_t aCount,
                                              const std::function<size_t(size_t, const TGridStretch&)>& aRead,
                                              uint32_t aLeastRows = kLeastRowsPlaced);

// A row of the set: the set and the row's index, made when asked for (a million rows keep no object
// each). It stands where a row's pointer would: none is a row of no set.
class TFontRow {
public:
    TFontRow() = default;
    TFontRow(std::nullptr_t) {}
    TFontRow(const TFontDataSet* aSet, uint32_t aIndex) : fSet(aSet), fIndex(aIndex) {}
    explicit operator bool() const { return fSet != nullptr; }
    const TFontRow* operator->() const { return this; }
    const TFontRow& operator*() const { return *this; }
    bool operator==(const TFontRow&) const = default;
    bool operator==(std::nullptr_t) const { return fSet == nullptr; }
    // The value at a column; a column outside the row is a null value.
    TCell GetFieldByIndex(int aColumn) const;
    int FieldCount() const;
    uint32_t Index() const { return fIndex; }
    const TFontDataSet* Owner() const { return fSet; }
    // The address of the row's packed values, for a pass that asks for rows ahead of their use.
    const void* Values() const;

private:
    const TFontDataSet* fSet = nullptr;
    uint32_t fIndex = 0;
};

class TFontDataSet {
public:
    TFontDataSet() = default;
    TFontDataSet(const TFontDataSet&) = delete;
    TFontDataSet& operator=(const TFontDataSet&) = delete;

    // Reads a result-set grid (the caller's buffer may go away afterwards). It accepts and refuses
    // what the result-set reader does; false when the grid is unreadable, with the whole rows read
    // before the fault kept.
    bool DeSerialize(const void* aData, size_t aSize);
    // The same read in aStretches stretches side by side whatever the grid's size, as a large grid
    // is read (for the fuzz target, whose inputs are small).
    bool DeSerializeInStretches(const void* aData, size_t aSize, size_t aStretches);
    // Appends aRows rows of a grid that comes in parts, laid out as the rows after the head of the
    // grid read first (a later part of a view's reply); the buffer may go away afterwards. False
    // when they cannot all be read, with the whole rows before the fault kept, as DeSerialize of the
    // joined grid would. aStretches 0: as the part's size asks.
    bool AppendRows(const void* aData, size_t aSize, uint32_t aRows, size_t aStretches = 0);
    // The values of a result set, from its first row; its cursor is left at the start.
    static std::unique_ptr<TFontDataSet> FromResultSet(service::TDBResultSet& aSet);
    // The set as a grid, as the service writes its result sets.
    std::string Serialize() const;
    // A set of its own with the same values.
    std::unique_ptr<TFontDataSet> Copy() const;
    // The rows' places under the tie-break chain, made while the rows were read (TTieRanker), for
    // the tree to take once; false (nothing taken) when none were made for every row.
    void SetTies(std::vector<uint32_t> aTie, std::vector<uint32_t> aOrder) {
        fTie = std::move(aTie);
        fTieOrder = std::move(aOrder);
    }
    bool TakeTies(std::vector<uint32_t>& aTie, std::vector<uint32_t>& aOrder) {
        const bool whole = fTie.size() == fRows && fTieOrder.size() == fRows;
        if (whole) {
            aTie = std::move(fTie);
            aOrder = std::move(fTieOrder);
        }
        fTie = {};
        fTieOrder = {};
        return whole;
    }

    int RowCount() const { return int(fRows); }
    int ColumnCount() const { return int(fColumns.size()); }
    std::string GetColumnName(int aIndex) const;
    int GetColumnIndex(std::string_view aName) const;
    TFontRow Row(size_t aIndex) const { return {this, uint32_t(aIndex)}; }
    void Clear();

    TCell Cell(uint32_t aRow, int aColumn) const;
    // The value at a column when it is a plain integer, without making a cell (the passes over
    // every row read most of their numbers so); false for any other kind, or outside the set.
    bool IntegerAt(uint32_t aRow, int aColumn, int32_t& aValue) const {
        if (aColumn < 0 || aColumn >= int(fColumns.size()) || aRow >= fRows) return false;
        if (KindAt(aRow, aColumn) != kInteger) return false;
        aValue = int32_t(fValues[size_t(aRow) * fColumns.size() + size_t(aColumn)]);
        return true;
    }
    // Any value as a 32-bit number, read from the packed column without making a cell: an integer
    // or Boolean as itself, a float rounded (0 outside the range), an Int64 as the end of the range
    // on its side, anything else 0. The passes over every row read their sort keys so.
    int32_t NumberAt(uint32_t aRow, int aColumn) const;
    // Bytes filled, for the benchmarks and tests.
    size_t Footprint() const;
    // Whether the other set holds the same columns and rows with the same values (wherever their
    // longer values lie in the arenas).
    bool SameValues(const TFontDataSet& aOther) const;

private:
    friend class TFontRow;
    // The kinds of a packed value; its 32 bits are the value itself (an integer, a Boolean, a text
    // of up to two units in place) or the offset of its bytes in the arena (a longer text, an
    // Int64, a float).
    enum TKind : uint8_t { kNull, kInteger, kBoolean, kText0, kText1, kText2, kTextArena, kInt64, kFloat };
    // A column's kind before its first row, and of a column whose rows differ in kind.
    static constexpr uint8_t kNoRows = 0xFE, kMixed = 0xFF;
    uint8_t KindAt(uint32_t aRow, int aColumn) const {
        const uint8_t kind = fColumnKinds[size_t(aColumn)];
        return kind != kMixed ? kind : fMixedKinds[size_t(aColumn)][aRow];
    }
    // Takes the kinds read for aRows rows from aFirstRow (fKinds, row by row) into the columns'.
    void FoldKinds(size_t aFirstRow, size_t aRows);
    void AddColumn(std::string aName) { fColumns.push_back(std::move(aName)); }
    void StartRows(size_t aRows, size_t aArenaBound);
    void PutNull();
    void PutInteger(int32_t aValue);
    void PutBoolean(uint8_t aValue);
    // UTF-16LE bytes (an even count).
    void PutText(const uint8_t* aUnits, uint32_t aBytes, int aColumn);
    // A text's packed value and kind (a longer text goes into the arena, or is the same text's
    // place in the row before).
    TKind TextValue(const uint8_t* aUnits, uint32_t aBytes, int aColumn, uint32_t& aValue);
    void PutWide(TKind aKind, const void* aValue);
    void EndRow();
    uint32_t Arena(const void* aBytes, uint32_t aSize);
    // A stretch of a grid's rows: where it starts, and how far it was read.
    struct TStretch {
        uint32_t FirstRow = 0, Rows = 0;
        size_t Pos = 0;     // the grid offset of its first row
        size_t ArenaAt = 0; // the arena word its longer texts start at
        uint32_t Done = 0;  // whole rows read
        size_t End = 0, ArenaEnd = 0;
    };
    // The grid decoder's sink that stores a stretch's values.
    class TStoreSink;
    // Reads a stretch's rows into the places made for them: its values by index, its longer texts
    // into the arena from its own start, which the texts of its bytes cannot outgrow. Stops at the
    // first fault, with the rows before it read.
    void ReadStretch(const uint8_t* aBytes, size_t aSize, TStretch& aStretch);
    // DeSerialize in aStretches stretches: a large grid only, unless aAnySize.
    bool Read(const void* aData, size_t aSize, size_t aStretches, bool aAnySize);
    // Reads aRows rows from aPos of the aSize bytes at aBytes after the rows the set holds.
    bool ReadRows(const uint8_t* aBytes, size_t aSize, size_t aPos, uint32_t aRows, size_t aStretches,
                  bool aAnySize);

    std::vector<std::string> fColumns;
    TPodBuffer<uint32_t> fValues;
    // Per column, the kind all its values have, or kMixed: that column's kinds are then kept per
    // row. A view's columns hold one kind each as a rule (a byte per value less than a kind each).
    std::vector<uint8_t> fColumnKinds;
    std::vector<TPodBuffer<uint8_t>> fMixedKinds;
    // The kinds of the rows being read from fKindsFrom, row by row, until they are folded into the
    // columns'.
    TPodBuffer<uint8_t> fKinds;
    size_t fKindsFrom = 0;
    // Longer texts (their 32-bit byte count, then the units), 64-bit values, 4-byte aligned.
    TPodBuffer<uint32_t> fArena;
    // The rows read whole.
    size_t fRows = 0;
    // Per column, the arena offset of the last longer text: repeated names share one copy.
    std::vector<uint32_t> fLastText;
    // Arena words between the stretches of a grid read side by side, never filled.
    size_t fArenaGaps = 0;
    std::vector<uint32_t> fTie, fTieOrder;
};

// ---- inline

inline TCell TFontDataSet::Cell(uint32_t aRow, int aColumn) const {
    if (aColumn < 0 || aColumn >= int(fColumns.size()) || aRow >= fRows) return {};
    const size_t at = size_t(aRow) * fColumns.size() + size_t(aColumn);
    const auto* value = reinterpret_cast<const uint8_t*>(&fValues[at]);
    switch (TKind(KindAt(aRow, aColumn))) {
    case kNull:
        return {};
    case kInteger:
        return {value, 4, service::ddtInteger};
    case kBoolean:
        return {value, 1, service::ddtBoolean};
    case kText0:
        return {nullptr, 0, service::ddtString};
    case kText1:
        return {value, 2, service::ddtString};
    case kText2:
        return {value, 4, service::ddtString};
    case kTextArena: {
        const uint32_t* text = &fArena[fValues[at]];
        return {reinterpret_cast<const uint8_t*>(text + 1), int32_t(text[0]), service::ddtString};
    }
    case kInt64:
        return {reinterpret_cast<const uint8_t*>(&fArena[fValues[at]]), 8, service::ddtInt64};
    case kFloat:
        return {reinterpret_cast<const uint8_t*>(&fArena[fValues[at]]), 8, service::ddtFloat};
    }
    return {};
}

inline int32_t TFontDataSet::NumberAt(uint32_t aRow, int aColumn) const {
    if (aColumn < 0 || aColumn >= int(fColumns.size()) || aRow >= fRows) return 0;
    const size_t at = size_t(aRow) * fColumns.size() + size_t(aColumn);
    switch (TKind(KindAt(aRow, aColumn))) {
    case kInteger:
    case kBoolean:
        return int32_t(fValues[at]);
    case kFloat: {
        double v;
        std::memcpy(&v, &fArena[fValues[at]], sizeof v);
        if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
        return int32_t(std::llround(v));
    }
    case kInt64: {
        int64_t v;
        std::memcpy(&v, &fArena[fValues[at]], sizeof v);
        return v > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    }
    default:
        return 0;
    }
}

inline TCell TFontRow::GetFieldByIndex(int aColumn) const {
    return fSet->Cell(fIndex, aColumn);
}

inline int TFontRow::FieldCount() const {
    return fSet->ColumnCount();
}

} // namespace app
