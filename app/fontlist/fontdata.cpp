#include "app/fontlist/fontdata.h"

#include "app/fontlist/sorting.h"
#include "foundation/exceptions.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace app {

namespace {

using foundation::Exception;
FOUNDATION_EXCEPTION(EFontDataException, Exception);

template <class T> T Load(const uint8_t* aData) {
    T value;
    std::memcpy(&value, aData, sizeof value);
    return value;
}

const char* TypeName(TDBDataType aType) {
    return service::DBDataTypeName(aType);
}

// The field's own exception class, with its messages.
[[noreturn]] void Raise(const std::string& aMessage) {
    throw service::EDBFieldException(aMessage);
}

} // namespace

// ---- TCell: the conversions of the result-set field, message for message.

bool TCell::GetAsBool() const {
    switch (fType) {
    case service::ddtInteger:
        return Load<int32_t>(fData) != 0;
    case service::ddtInt64:
        return Load<int64_t>(fData) != 0;
    case service::ddtBoolean:
        return fData[0] != 0;
    case service::ddtString: {
        if (fSize != 2) Raise("GetBool: Invalid field size for BOOLEAN");
        const char16_t c = Load<char16_t>(fData);
        if (c == u'0' || c == u'N' || c == u'n') return false;
        if (c == u'1' || c == u'Y' || c == u'y') return true;
        Raise("GetBool: Invalid field value for BOOLEAN");
    }
    default:
        Raise(foundation::SafeFormat("GetBool: Cannot convert %s field to BOOLEAN", {TypeName(fType)}));
    }
}

int32_t TCell::GetAsInteger() const {
    if (fType == service::ddtInteger) return Load<int32_t>(fData);
    if (fType == service::ddtBoolean) return fData[0];
    Raise(foundation::SafeFormat("GetInteger: Cannot convert %s field to INTEGER", {TypeName(fType)}));
}

int64_t TCell::GetAsInt64() const {
    if (fType == service::ddtInteger) return Load<int32_t>(fData);
    if (fType == service::ddtInt64) return Load<int64_t>(fData);
    if (fType == service::ddtBoolean) return fData[0];
    Raise(foundation::SafeFormat("GetInteger: Cannot convert %s field to INT64", {TypeName(fType)}));
}

double TCell::GetAsDouble() const {
    switch (fType) {
    case service::ddtInteger:
        return Load<int32_t>(fData);
    case service::ddtInt64:
        return double(Load<int64_t>(fData));
    case service::ddtBoolean:
        return fData[0];
    case service::ddtFloat:
        return Load<double>(fData);
    default:
        Raise(foundation::SafeFormat("GetFloat: Cannot convert %s field to FLOAT", {TypeName(fType)}));
    }
}

std::string TCell::GetAsWideString() const {
    switch (fType) {
    case service::ddtString: {
        std::u16string units(size_t(fSize) / 2, u'\0');
        if (fSize > 0) std::memcpy(units.data(), fData, size_t(fSize) & ~size_t(1));
        return foundation::Utf16ToUtf8(units);
    }
    case service::ddtInteger:
        return std::to_string(Load<int32_t>(fData));
    case service::ddtInt64:
        return std::to_string(Load<int64_t>(fData));
    case service::ddtBoolean:
        return fData[0] ? "True" : "False";
    case service::ddtFloat: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", Load<double>(fData));
        return buf;
    }
    default:
        Raise(foundation::SafeFormat("GetWideString: Cannot convert %s field to WIDESTRING",
                                     {TypeName(fType)}));
    }
}

// ---- TFontRow

const void* TFontRow::Values() const {
    return fSet->fValues.data() + size_t(fIndex) * fSet->fColumns.size();
}

// ---- TFontDataSet

std::string TFontDataSet::GetColumnName(int aIndex) const {
    return aIndex >= 0 && aIndex < int(fColumns.size()) ? fColumns[size_t(aIndex)] : std::string();
}

int TFontDataSet::GetColumnIndex(std::string_view aName) const {
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (fColumns[i] == aName) return int(i);
    return -1;
}

void TFontDataSet::Clear() {
    fColumns.clear();
    fValues = {};
    fColumnKinds.clear();
    fMixedKinds.clear();
    fKinds = {};
    fArena = {};
    fRows = 0;
    fLastText.clear();
    fArenaGaps = 0;
    fTie = {};
    fTieOrder = {};
}

size_t TFontDataSet::Footprint() const {
    // What is filled: the arena's reserve past its end is never touched.
    size_t kinds = fKinds.size() + fColumnKinds.size();
    for (const TPodBuffer<uint8_t>& column : fMixedKinds)
        kinds += column.size();
    return fValues.size() * 4 + kinds + (fArena.size() - fArenaGaps) * 4;
}

bool TFontDataSet::SameValues(const TFontDataSet& aOther) const {
    if (fColumns != aOther.fColumns || fRows != aOther.fRows) return false;
    const size_t columns = fColumns.size();
    for (size_t i = 0; i < fRows * columns; ++i) {
        const uint32_t row = uint32_t(i / columns);
        const int column = int(i % columns);
        const uint8_t kind = KindAt(row, column);
        if (kind != aOther.KindAt(row, column)) return false;
        const uint32_t mine = fValues[i], theirs = aOther.fValues[i];
        switch (kind) {
        case kTextArena: {
            const uint32_t bytes = fArena[mine];
            if (bytes != aOther.fArena[theirs] ||
                std::memcmp(&fArena[mine + 1], &aOther.fArena[theirs + 1], bytes) != 0)
                return false;
            break;
        }
        case kInt64:
        case kFloat:
            if (std::memcmp(&fArena[mine], &aOther.fArena[theirs], 8) != 0) return false;
            break;
        default:
            if (mine != theirs) return false;
        }
    }
    return true;
}

void TFontDataSet::FoldKinds(size_t aFirstRow, size_t aRows) {
    const size_t columns = fColumns.size();
    if (fColumnKinds.size() != columns) {
        fColumnKinds.assign(columns, kNoRows);
        fMixedKinds.clear();
        fMixedKinds.resize(columns);
    }
    const size_t rows = aFirstRow + aRows;
    for (size_t c = 0; c < columns && aRows > 0; ++c) {
        uint8_t& kind = fColumnKinds[c];
        if (kind == kNoRows) kind = fKinds[c];
        if (kind != kMixed) {
            size_t r = 0;
            while (r < aRows && fKinds[r * columns + c] == kind)
                ++r;
            if (r == aRows) continue;
            // The first value of another kind: the column's kinds are kept per row from here on.
            TPodBuffer<uint8_t>& mixed = fMixedKinds[c];
            mixed.resize(rows);
            std::memset(mixed.data(), kind, aFirstRow + r);
            kind = kMixed;
        }
        TPodBuffer<uint8_t>& mixed = fMixedKinds[c];
        mixed.resize(rows);
        for (size_t r = 0; r < aRows; ++r)
            mixed[aFirstRow + r] = fKinds[r * columns + c];
    }
    fKinds = {};
}

void TFontDataSet::StartRows(size_t aRows, size_t aArenaBound) {
    const size_t values = aRows * fColumns.size();
    fValues.reserve(values);
    fKinds.reserve(values);
    // The arena never outgrows the grid: reserved whole, it is never copied while it fills, and
    // the pages it does not reach are never touched.
    fArena.reserve(aArenaBound / 4 + 1);
    fLastText.assign(fColumns.size(), UINT32_MAX);
}

uint32_t TFontDataSet::Arena(const void* aBytes, uint32_t aSize) {
    const size_t at = fArena.size();
    if (at + (size_t(aSize) + 3) / 4 > UINT32_MAX) throw EFontDataException("DeserializeRow: Grid too large");
    const size_t words = (size_t(aSize) + 3) / 4;
    // Not zeroed first: the bytes go in at once, and only the last word's padding is cleared.
    fArena.resize(at + words);
    if (words) fArena[at + words - 1] = 0;
    if (aSize) std::memcpy(&fArena[at], aBytes, aSize);
    return uint32_t(at);
}

void TFontDataSet::PutNull() {
    fValues.push_back(0);
    fKinds.push_back(kNull);
}

void TFontDataSet::PutInteger(int32_t aValue) {
    fValues.push_back(uint32_t(aValue));
    fKinds.push_back(kInteger);
}

void TFontDataSet::PutBoolean(uint8_t aValue) {
    // The byte as sent: any non-zero byte is true, and reads back as itself.
    fValues.push_back(aValue);
    fKinds.push_back(kBoolean);
}

TFontDataSet::TKind TFontDataSet::TextValue(const uint8_t* aUnits, uint32_t aBytes, int aColumn,
                                            uint32_t& aValue) {
    if (aBytes <= 4) {
        // Copies of a fixed size: a copy of a variable count of bytes, read back as one word, stalls.
        aValue = 0;
        if (aBytes == 4) {
            std::memcpy(&aValue, aUnits, 4);
        } else if (aBytes == 2) {
            const uint8_t word[4] = {aUnits[0], aUnits[1], 0, 0};
            std::memcpy(&aValue, word, 4);
        }
        return aBytes == 0 ? kText0 : aBytes == 2 ? kText1 : kText2;
    }
    // Neighbouring rows often share a family name, a style or a sample text.
    uint32_t& last = fLastText[size_t(aColumn)];
    if (last != UINT32_MAX && fArena[last] == aBytes && std::memcmp(&fArena[last + 1], aUnits, aBytes) == 0) {
        aValue = last;
    } else {
        // The byte count, then the units, in one step.
        const size_t at = fArena.size();
        const size_t words = 1 + (size_t(aBytes) + 3) / 4;
        if (at + words > UINT32_MAX) throw EFontDataException("DeserializeRow: Grid too large");
        fArena.resize(at + words);
        fArena[at + words - 1] = 0;
        fArena[at] = aBytes;
        std::memcpy(&fArena[at + 1], aUnits, aBytes);
        last = uint32_t(at);
        aValue = last;
    }
    return kTextArena;
}

void TFontDataSet::PutText(const uint8_t* aUnits, uint32_t aBytes, int aColumn) {
    uint32_t value;
    const TKind kind = TextValue(aUnits, aBytes, aColumn, value);
    fValues.push_back(value);
    fKinds.push_back(kind);
}

void TFontDataSet::PutWide(TKind aKind, const void* aValue) {
    fValues.push_back(Arena(aValue, 8));
    fKinds.push_back(aKind);
}

void TFontDataSet::EndRow() {
    ++fRows;
}

namespace {

// Per type letter, the bytes of a value's data of a fixed size; a text's count follows its letter.
constexpr uint8_t kTextValue = 0xFE, kRefused = 0xFF;
constexpr std::array<uint8_t, 256> kValueBytes = [] {
    std::array<uint8_t, 256> bytes{};
    bytes.fill(kRefused);
    bytes['0'] = 0;
    bytes['I'] = bytes['E'] = 8;
    bytes['b'] = 1;
    bytes['c'] = bytes['i'] = 4;
    bytes['w'] = 2;
    bytes['U'] = bytes['W'] = kTextValue;
    return bytes;
}();

// The bytes of one value's data after its type letter at aPos (moved past a text's length), or
// false where the result-set reader refuses it. The walk and the read of a grid agree on every
// value through this.
inline bool ValueSize(const uint8_t* aBytes, size_t aSize, size_t& aPos, char aLetter, size_t& aValueSize,
                      const char*& aFault) {
    const uint8_t fixed = kValueBytes[uint8_t(aLetter)];
    if (fixed == kRefused) {
        aFault = nullptr; // an unknown type, named by the caller
        return false;
    }
    aValueSize = fixed;
    if (fixed == kTextValue) {
        uint32_t length;
        if (aSize - aPos < 4) {
            aFault = "DeserializeRow: Truncated grid";
            return false;
        }
        std::memcpy(&length, aBytes + aPos, 4);
        aPos += 4;
        aValueSize = length;
        // As the result-set field: a text is whole UTF-16 units.
        if (aValueSize % 2 != 0 || aValueSize > INT32_MAX) {
            aFault = "Create: Invalid field size for STRING";
            return false;
        }
    }
    if (aValueSize > aSize - aPos) {
        aFault = "DeserializeRow: Truncated grid";
        return false;
    }
    if (aPos + aValueSize >= aSize || aBytes[aPos + aValueSize] != uint8_t(foundation::kValueSeparator)) {
        aFault = "Expecting \"|\"";
        return false;
    }
    return true;
}

} // namespace

namespace {

// The one decoder of a grid's rows: moves aPos past up to aRows whole rows of aColumns values,
// handing each value to aSink.Value(column, letter, data, size, end) and each row's end to
// aSink.EndRow(pos). False at the first value the result-set reader refuses.
template <class TSink>
[[gnu::always_inline]] inline bool DecodeGridRows(const uint8_t* aBytes, size_t aSize, size_t& aPos,
                                                  uint32_t aRows, size_t aColumns, TSink& aSink) {
    const char* fault;
    for (uint32_t r = 0; r < aRows; ++r) {
        for (size_t c = 0; c < aColumns; ++c) {
            if (aPos >= aSize) return false;
            const char letter = char(aBytes[aPos++]);
            size_t size;
            if (!ValueSize(aBytes, aSize, aPos, letter, size, fault)) return false;
            const size_t end = aPos + size + 1;
            aSink.Value(c, letter, aBytes + aPos, size, end);
            aPos = end;
        }
        aSink.EndRow(aPos);
    }
    return true;
}

} // namespace

namespace {

// The decoder's walk without a sink: the walks that place the stretches cover the whole grid once
// more than its read, and refuse and take what the decoder does.
inline bool SkipRows(const uint8_t* aBytes, size_t aSize, size_t& aPos, uint32_t aRows, size_t aColumns) {
    size_t pos = aPos;
    const char* fault;
    for (uint32_t r = 0; r < aRows; ++r) {
        for (size_t c = 0; c < aColumns; ++c) {
            if (pos >= aSize) return false;
            const char letter = char(aBytes[pos++]);
            size_t size;
            if (!ValueSize(aBytes, aSize, pos, letter, size, fault)) return false;
            pos += size + 1;
        }
        aPos = pos;
    }
    return true;
}

} // namespace

bool SkipGridRows(const uint8_t* aBytes, size_t aSize, size_t& aPos, uint32_t aRows, size_t aColumns) {
    return SkipRows(aBytes, aSize, aPos, aRows, aColumns);
}

namespace {

// A bit per type letter the reader takes; none for any other byte.
inline uint16_t LetterBit(uint8_t aLetter) {
    switch (char(aLetter)) {
    case '0':
        return 1 << 0;
    case 'I':
        return 1 << 1;
    case 'E':
        return 1 << 2;
    case 'b':
        return 1 << 3;
    case 'c':
        return 1 << 4;
    case 'i':
        return 1 << 5;
    case 'w':
        return 1 << 6;
    case 'U':
        return 1 << 7;
    case 'W':
        return 1 << 8;
    default:
        return 0;
    }
}

// Whether up to aRows whole rows start at aPos (fewer where the bytes end at a row's end), each
// value with a letter its column had in the grid's first rows. A byte inside a value seldom passes,
// a value that starts a column other than the first hardly ever.
bool RowsLikeAt(const uint8_t* aBytes, size_t aSize, size_t aPos, uint32_t aRows,
                const std::vector<uint16_t>& aLetters) {
    const char* fault;
    for (uint32_t r = 0; r < aRows; ++r) {
        if (r > 0 && aPos == aSize) return true;
        for (size_t c = 0; c < aLetters.size(); ++c) {
            if (aPos >= aSize) return false;
            const uint8_t letter = aBytes[aPos++];
            if ((aLetters[c] & LetterBit(letter)) == 0) return false;
            size_t size;
            if (!ValueSize(aBytes, aSize, aPos, char(letter), size, fault)) return false;
            aPos += size + 1;
        }
    }
    return true;
}

struct TLetterSink {
    std::vector<uint16_t>& Letters;
    void Value(size_t aColumn, char aLetter, const uint8_t*, size_t, size_t) {
        Letters[aColumn] |= LetterBit(uint8_t(aLetter));
    }
    void EndRow(size_t) {}
};

} // namespace

size_t GridStretches() {
    static const size_t stretches = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    return stretches;
}

std::vector<TGridStretch> PlaceGridStretches(const uint8_t* aBytes, size_t aSize, size_t aPos, uint32_t aRows,
                                             size_t aColumns, size_t aCount, uint32_t aLeastRows) {
    constexpr uint32_t kLearnRows = 256, kCheckRows = 4;
    if (aCount < 2 || aColumns == 0 || aPos >= aSize || aRows / aCount < std::max<uint32_t>(1, aLeastRows))
        return {};
    std::vector<uint16_t> letters(aColumns, 0);
    {
        TLetterSink learn{letters};
        size_t pos = aPos;
        if (!DecodeGridRows(aBytes, aSize, pos, std::min(aRows, kLearnRows), aColumns, learn)) return {};
    }
    constexpr size_t kPending = SIZE_MAX, kNone = SIZE_MAX - 1;
    auto from = [&](size_t k) { return aPos + size_t((unsigned __int128)(aSize - aPos) * k / aCount); };
    // Each stretch's first row's offset, published as soon as its thread finds it; the walk of the
    // stretch before stops there, at the first row at or after its own byte share.
    std::vector<std::atomic<size_t>> start(aCount);
    std::vector<size_t> reached(aCount, kNone);
    std::vector<uint32_t> rows(aCount, 0);
    start[0].store(aPos);
    for (size_t k = 1; k < aCount; ++k)
        start[k].store(kPending);
    auto publish = [&](size_t k, size_t aAt) {
        start[k].store(aAt);
        start[k].notify_all();
    };
    // Walks stretch k's rows from aAt to the first row at or after the next stretch's start
    // (waited for once the walk passes its share of the bytes), or at or after the share where the
    // next one found none.
    auto walk = [&](size_t k, size_t aAt) {
        const size_t share = from(k + 1);
        size_t next = kPending;
        uint32_t walked = 0;
        for (;;) {
            if (aAt >= share) {
                if (next == kPending) {
                    start[k + 1].wait(kPending);
                    next = start[k + 1].load();
                }
                if (next == kNone || aAt >= next) break;
            }
            if (walked == aRows || !SkipRows(aBytes, aSize, aAt, 1, aColumns)) return;
            ++walked;
        }
        rows[k] = walked;
        reached[k] = aAt;
    };
    auto place = [&](size_t k) {
        size_t pos = aPos;
        if (k > 0) {
            const size_t until = k + 1 < aCount ? from(k + 1) : aSize;
            pos = kNone;
            for (size_t p = from(k); p < until; ++p)
                if (RowsLikeAt(aBytes, aSize, p, kCheckRows, letters)) {
                    pos = p;
                    break;
                }
            publish(k, pos);
            if (pos == kNone) return;
        }
        if (k + 1 < aCount) walk(k, pos);
    };
    std::vector<std::thread> others;
    others.reserve(aCount);
    for (size_t k = 1; k < aCount; ++k) {
        try {
            others.emplace_back(place, k);
        } catch (const std::system_error&) {
            // No thread to be had: the stretches not started have no start, and the walks that wait
            // for one give up.
            for (size_t j = k; j < aCount; ++j)
                publish(j, kNone);
            break;
        }
    }
    place(0);
    for (std::thread& other : others)
        other.join();
    // A stretch starts where the walk of the one before ended: each start is then a row of the walk
    // from the grid's first row. A look that took a place inside a row (rows whose letters repeat
    // within a row look alike) is put right here, its stretch walked again from the true start.
    std::vector<TGridStretch> placed(aCount);
    uint32_t first = 0;
    for (size_t k = 0; k < aCount; ++k) {
        if (k > 0 && start[k].load() != reached[k - 1]) {
            if (reached[k - 1] == kNone) return {};
            start[k].store(reached[k - 1]);
            reached[k] = kNone;
            if (k + 1 < aCount) walk(k, start[k].load());
        }
        placed[k].FirstRow = first;
        placed[k].Pos = start[k].load();
        if (k + 1 == aCount) break;
        if (reached[k] == kNone || rows[k] == 0 || rows[k] >= aRows - first) return {};
        placed[k].Rows = rows[k];
        first += rows[k];
    }
    placed.back().Rows = aRows - first;
    return placed;
}

std::vector<TGridStretch> ReadGridInStretches(const uint8_t* aBytes, size_t aSize, size_t aPos,
                                              uint32_t aRows, size_t aColumns, size_t aCount,
                                              const std::function<size_t(size_t, const TGridStretch&)>& aRead,
                                              uint32_t aLeastRows) {
    const size_t count = std::max<size_t>(1, aCount);
    // The stretches placed side by side, each read on its own thread.
    if (std::vector<TGridStretch> placed =
            PlaceGridStretches(aBytes, aSize, aPos, aRows, aColumns, count, aLeastRows);
        !placed.empty()) {
        std::vector<size_t> ends(count, kStretchStoppedShort);
        std::vector<std::thread> others;
        others.reserve(count);
        size_t started = 1;
        for (; started < count; ++started) {
            try {
                others.emplace_back([&, k = started] { ends[k] = aRead(k, placed[k]); });
            } catch (const std::system_error&) {
                break; // the rest are read here
            }
        }
        ends[0] = aRead(0, placed[0]);
        for (size_t k = started; k < count; ++k)
            ends[k] = aRead(k, placed[k]);
        for (std::thread& other : others)
            other.join();
        for (size_t k = 0; k + 1 < count; ++k)
            if (ends[k] != kStretchStoppedShort && ends[k] != placed[k + 1].Pos) return {};
        return placed;
    }
    std::vector<TGridStretch> stretches(count);
    for (size_t k = 0; k < count; ++k) {
        stretches[k].FirstRow = uint32_t(uint64_t(aRows) * k / count);
        stretches[k].Rows = uint32_t(uint64_t(aRows) * (k + 1) / count) - stretches[k].FirstRow;
    }
    stretches[0].Pos = aPos;
    // Room made first: nothing may fail between a thread's start and its join.
    stretches.reserve(count + 1);
    std::vector<size_t> ends(count + 1, kStretchStoppedShort);
    std::vector<std::thread> others;
    others.reserve(count);
    size_t next = 0;    // the first stretch not started
    bool placed = true; // whether its start is known
    size_t walk = aPos;
    for (; next + 1 < count; ++next) {
        try {
            others.emplace_back([&, k = next] { ends[k] = aRead(k, stretches[k]); });
        } catch (const std::system_error&) {
            break; // no thread to be had: this thread reads on from here
        }
        if (!SkipGridRows(aBytes, aSize, walk, stretches[next].Rows, aColumns)) {
            ++next;
            placed = false;
            break;
        }
        stretches[next + 1].Pos = walk;
    }
    if (placed) {
        stretches[next].Rows = aRows - stretches[next].FirstRow;
        ends[next] = aRead(next, stretches[next]);
    }
    for (std::thread& other : others)
        other.join();
    stretches.resize(placed ? next + 1 : next);
    if (!placed && ends[next - 1] != kStretchStoppedShort) {
        // The walk refused a value the stretch before took: the rest goes on from that one's end.
        const TGridStretch& last = stretches[next - 1];
        const uint32_t first = last.FirstRow + last.Rows;
        stretches.push_back({first, aRows - first, ends[next - 1]});
        ends[next] = aRead(next, stretches[next]);
    }
    for (size_t k = 0; k + 1 < stretches.size(); ++k)
        if (ends[k] != kStretchStoppedShort && ends[k] != stretches[k + 1].Pos) return {};
    return stretches;
}

// Stores a stretch's values into the places made for them.
class TFontDataSet::TStoreSink {
public:
    TStoreSink(uint32_t* aValues, uint8_t* aKinds, uint32_t* aArena, size_t aAt, size_t aColumns,
               size_t aArenaAt, size_t aPos)
        : fValues(aValues), fKinds(aKinds), fArena(aArena), fAt(aAt), fArenaStart(aArenaAt),
          fArenaAt(aArenaAt), fPos(aPos), fLast(aColumns * kRecentTexts, UINT32_MAX) {}

    size_t Rows() const { return fRows; }
    size_t End() const { return fEnd; }
    size_t ArenaEnd() const { return fArenaEnd; }
    void SetStart(size_t aEnd) {
        fEnd = aEnd;
        fArenaEnd = fArenaAt;
    }

    [[gnu::always_inline]] void EndRow(size_t aPos) {
        ++fRows;
        fEnd = aPos;
        fArenaEnd = fArenaAt;
    }

    // Inlined into the decoder's loop: a call per value costs the read a tenth.
    [[gnu::always_inline]] void Value(size_t aColumn, char aLetter, const uint8_t* aValue, size_t aSize,
                                      size_t aValueEnd) {
        switch (aLetter) {
        case '0':
            fValues[fAt] = 0;
            fKinds[fAt] = kNull;
            break;
        case 'I':
        case 'E': {
            const size_t word = Take(2, aValueEnd);
            std::memcpy(&fArena[word], aValue, 8);
            fValues[fAt] = uint32_t(word);
            fKinds[fAt] = aLetter == 'I' ? kInt64 : kFloat;
            break;
        }
        case 'b':
            // The byte as sent: any non-zero byte is true, and reads back as itself.
            fValues[fAt] = aValue[0];
            fKinds[fAt] = kBoolean;
            break;
        case 'c':
        case 'i':
            fValues[fAt] = Load<uint32_t>(aValue);
            fKinds[fAt] = kInteger;
            break;
        default: {
            const uint32_t bytes = uint32_t(aSize);
            if (bytes <= 4) {
                // Copies of a fixed size: a copy of a variable count of bytes, read back as one
                // word, stalls.
                uint32_t word = 0;
                if (bytes == 4) {
                    std::memcpy(&word, aValue, 4);
                } else if (bytes == 2) {
                    const uint8_t units[4] = {aValue[0], aValue[1], 0, 0};
                    std::memcpy(&word, units, 4);
                }
                fValues[fAt] = word;
                fKinds[fAt] = bytes == 0 ? kText0 : bytes == 2 ? kText1 : kText2;
                break;
            }
            // Neighbouring rows often share a family name or a sample text, and take their styles
            // from a few: a column's last few longer texts are stored once.
            uint32_t* const recent = &fLast[aColumn * kRecentTexts];
            uint32_t same = UINT32_MAX;
            for (size_t k = 0; k < kRecentTexts && recent[k] != UINT32_MAX; ++k)
                if (fArena[recent[k]] == bytes && std::memcmp(&fArena[recent[k] + 1], aValue, bytes) == 0) {
                    same = recent[k];
                    break;
                }
            if (same == UINT32_MAX) {
                // The byte count, then the units, in one step.
                const size_t words = 1 + (size_t(bytes) + 3) / 4;
                const size_t text = Take(words, aValueEnd);
                fArena[text + words - 1] = 0;
                fArena[text] = bytes;
                std::memcpy(&fArena[text + 1], aValue, bytes);
                same = uint32_t(text);
                std::memmove(recent + 1, recent, (kRecentTexts - 1) * sizeof(uint32_t));
                recent[0] = same;
            }
            fValues[fAt] = same;
            fKinds[fAt] = kTextArena;
            break;
        }
        }
        ++fAt;
    }

private:
    // A value's words in the arena never outnumber a quarter of its bytes in the grid: the
    // stretch's texts stay below the next stretch's start. Checked all the same, as offsets are
    // 32 bits.
    size_t Take(size_t aWords, size_t aValueEnd) {
        if (fArenaAt + aWords > UINT32_MAX) throw EFontDataException("DeserializeRow: Grid too large");
        if (fArenaAt - fArenaStart + aWords > (aValueEnd - fPos) / 4)
            throw EFontDataException("DeserializeRow: Grid too large");
        const size_t at = fArenaAt;
        fArenaAt += aWords;
        return at;
    }

    uint32_t* const fValues;
    uint8_t* const fKinds;
    uint32_t* const fArena;
    size_t fAt;
    const size_t fArenaStart;
    size_t fArenaAt;
    const size_t fPos;
    size_t fRows = 0, fEnd = 0, fArenaEnd = 0;
    // Per column, the arena words of the stretch's last few longer texts, the newest first.
    static constexpr size_t kRecentTexts = 4;
    std::vector<uint32_t> fLast;
};

void TFontDataSet::ReadStretch(const uint8_t* aBytes, size_t aSize, TStretch& aStretch) {
    TStoreSink store(fValues.data() + size_t(aStretch.FirstRow) * fColumns.size(),
                     fKinds.data() + (size_t(aStretch.FirstRow) - fKindsFrom) * fColumns.size(), fArena.data(), 0,
                     fColumns.size(), aStretch.ArenaAt, aStretch.Pos);
    store.SetStart(aStretch.Pos);
    size_t pos = aStretch.Pos;
    try {
        DecodeGridRows(aBytes, aSize, pos, aStretch.Rows, fColumns.size(), store);
    } catch (const foundation::Exception&) {
        // The rows before the fault stay.
    }
    aStretch.Done = uint32_t(store.Rows());
    aStretch.End = store.End();
    aStretch.ArenaEnd = store.ArenaEnd();
}

bool TFontDataSet::DeSerialize(const void* aData, size_t aSize) {
    return Read(aData, aSize, GridStretches(), false);
}

bool TFontDataSet::DeSerializeInStretches(const void* aData, size_t aSize, size_t aStretches) {
    return Read(aData, aSize, std::max<size_t>(1, aStretches), true);
}

bool TFontDataSet::Read(const void* aData, size_t aSize, size_t aStretches, bool aAnySize) {
    Clear();
    uint32_t rows = 0;
    size_t pos = 0;
    try {
        foundation::TBinaryDeSerializer reader(aData, int64_t(aSize));
        const int32_t columns = reader.ReadInteger();
        rows = reader.ReadCardinal();
        // A name takes at least 6 bytes (letter, length, separator), a value at least 2.
        if (columns < 0 || int64_t(columns) * 6 > reader.Remaining())
            throw EFontDataException("DeSerialize: Invalid column count");
        if (columns > 0 && int64_t(rows) * columns * 2 > reader.Remaining() - int64_t(columns) * 6)
            throw EFontDataException("DeSerialize: Invalid row count");
        if (columns == 0) rows = 0;
        for (int32_t i = 0; i < columns; ++i)
            AddColumn(reader.ReadString());
        pos = size_t(reader.Position());
    } catch (const foundation::Exception&) {
        return false;
    }
    StartRows(rows, aSize - pos);
    const bool read = ReadRows(static_cast<const uint8_t*>(aData), aSize, pos, rows, aStretches, aAnySize);
    fLastText.clear();
    return read;
}

bool TFontDataSet::AppendRows(const void* aData, size_t aSize, uint32_t aRows, size_t aStretches) {
    const size_t columns = fColumns.size();
    if (columns == 0 || aRows == 0) return true;
    // A value takes at least 2 bytes: no more rows than the bytes can hold get their places.
    const uint32_t rows = uint32_t(std::min<uint64_t>(aRows, aSize / (columns * 2)));
    return ReadRows(static_cast<const uint8_t*>(aData), aSize, 0, rows,
                    aStretches > 0 ? aStretches : GridStretches(), aStretches > 0) &&
           rows == aRows;
}

bool TFontDataSet::ReadRows(const uint8_t* aBytes, size_t aSize, size_t aPos, uint32_t aRows,
                            size_t aStretches, bool aAnySize) {
    const size_t columns = fColumns.size();
    const size_t rowsBefore = fRows, arenaBefore = fArena.size(), gapsBefore = fArenaGaps;
    auto restore = [&] {
        fValues.resize(rowsBefore * columns);
        fKinds = {};
        fArena.resize(arenaBefore);
        fArenaGaps = gapsBefore;
    };
    // Every value's place exists before it is read (the count is bounded by the grid's bytes
    // above), and so does the arena's, which never outgrows the grid: a stretch's rows and texts go
    // in by index, from the arena word of its first row's byte over four, and a fault keeps only
    // the whole rows before it.
    fValues.resize((rowsBefore + aRows) * columns);
    fKindsFrom = rowsBefore;
    fKinds.resize(size_t(aRows) * columns);
    fArena.resize(arenaBefore + (aSize - aPos) / 4 + 1);
    // A large grid is read in a few stretches side by side, and so are the page faults of the
    // fresh blocks it fills (about half the time of a read in one go).
    constexpr size_t kSideBySideFrom = 1 << 20;
    const size_t count =
        aAnySize || (aSize - aPos >= kSideBySideFrom && aRows >= 4 * aStretches) ? aStretches : 1;
    std::vector<TStretch> read(count + 1);
    std::vector<std::exception_ptr> failures(count + 1);
    const std::vector<TGridStretch> placed = ReadGridInStretches(
        aBytes, aSize, aPos, aRows, columns, count,
        [&](size_t k, const TGridStretch& aPlace) {
            TStretch& stretch = read[k];
            stretch.FirstRow = uint32_t(rowsBefore + aPlace.FirstRow);
            stretch.Rows = aPlace.Rows;
            stretch.Pos = aPlace.Pos;
            stretch.ArenaAt = arenaBefore + (aPlace.Pos - aPos) / 4;
            try {
                ReadStretch(aBytes, aSize, stretch);
            } catch (...) {
                // Not a grid fault (memory short): raised once the others are done.
                stretch.Done = 0;
                failures[k] = std::current_exception();
                return kStretchStoppedShort;
            }
            return stretch.Done == stretch.Rows ? stretch.End : kStretchStoppedShort;
        },
        aAnySize ? 1 : kLeastRowsPlaced);
    for (const std::exception_ptr& one : failures)
        if (one) {
            restore();
            std::rethrow_exception(one);
        }
    // The walk and the read take the same values; should they not, the grid is read in one go.
    if (placed.empty()) {
        restore();
        return ReadRows(aBytes, aSize, aPos, aRows, 1, false);
    }
    // The rows read, up to the first stretch that stopped short.
    uint32_t kept = 0;
    size_t arenaEnd = arenaBefore;
    for (size_t k = 0; k < placed.size(); ++k) {
        const TStretch& stretch = read[k];
        fArenaGaps += stretch.ArenaAt - arenaEnd;
        kept += stretch.Done;
        arenaEnd = stretch.ArenaEnd;
        if (stretch.Done < stretch.Rows) break;
    }
    if (kept == 0) {
        restore();
    } else {
        fValues.resize((rowsBefore + kept) * columns);
        fArena.resize(arenaEnd);
        FoldKinds(rowsBefore, kept);
    }
    fRows += kept;
    return kept == aRows;
}

std::unique_ptr<TFontDataSet> TFontDataSet::FromResultSet(service::TDBResultSet& aSet) {
    auto set = std::make_unique<TFontDataSet>();
    for (int i = 0; i < aSet.ColumnCount(); ++i)
        set->AddColumn(aSet.GetColumnName(i));
    set->StartRows(size_t(aSet.RowCount()), 0);
    aSet.Rewind();
    service::TDBRow* row;
    const int columns = set->ColumnCount();
    while (aSet.FetchRow(row)) {
        for (int c = 0; c < columns; ++c) {
            const service::TDBField* field = c < row->FieldCount() ? row->GetFieldByIndex(c) : nullptr;
            const auto* data = field ? static_cast<const uint8_t*>(field->GetBlobData()) : nullptr;
            switch (field ? field->DataType() : service::ddtNull) {
            case service::ddtInteger:
                set->PutInteger(field->GetAsInteger());
                break;
            case service::ddtBoolean:
                set->PutBoolean(data ? data[0] : 0);
                break;
            case service::ddtInt64: {
                const int64_t v = field->GetAsInt64();
                set->PutWide(kInt64, &v);
                break;
            }
            case service::ddtFloat: {
                const double v = field->GetAsDouble();
                set->PutWide(kFloat, &v);
                break;
            }
            case service::ddtString:
                set->PutText(data, uint32_t(field->Size()), c);
                break;
            default:
                set->PutNull();
                break;
            }
        }
        set->EndRow();
    }
    aSet.Rewind();
    set->fLastText.clear();
    set->fKindsFrom = 0;
    set->FoldKinds(0, set->fRows);
    return set;
}

std::unique_ptr<TFontDataSet> TFontDataSet::Copy() const {
    auto copy = std::make_unique<TFontDataSet>();
    copy->fColumns = fColumns;
    auto same = [](auto& aTo, const auto& aFrom) {
        aTo.resize(aFrom.size());
        if (!aFrom.empty()) std::memcpy(aTo.data(), aFrom.data(), aFrom.size() * sizeof(aFrom[0]));
    };
    same(copy->fValues, fValues);
    copy->fColumnKinds = fColumnKinds;
    copy->fMixedKinds.resize(fMixedKinds.size());
    for (size_t c = 0; c < fMixedKinds.size(); ++c)
        same(copy->fMixedKinds[c], fMixedKinds[c]);
    same(copy->fArena, fArena);
    copy->fArenaGaps = fArenaGaps;
    copy->fRows = fRows;
    return copy;
}

std::string TFontDataSet::Serialize() const {
    foundation::TBinarySerializer writer;
    writer.Write(int32_t(fColumns.size()));
    writer.Write(uint32_t(fRows));
    for (const std::string& name : fColumns)
        writer.WriteString(name);
    for (uint32_t r = 0; r < fRows; ++r) {
        for (int c = 0; c < int(fColumns.size()); ++c) {
            const TCell cell = Cell(r, c);
            switch (cell.DataType()) {
            case service::ddtInteger:
                writer.Write(cell.GetAsInteger());
                break;
            case service::ddtInt64:
                writer.Write(cell.GetAsInt64());
                break;
            case service::ddtBoolean:
                writer.Write(cell.GetAsBool());
                break;
            case service::ddtString:
                writer.WriteString(cell.GetAsWideString());
                break;
            case service::ddtFloat:
                writer.Write(cell.GetAsDouble());
                break;
            default:
                writer.WriteNull();
                break;
            }
        }
    }
    return writer.AsRawByteString();
}

} // namespace app
