#include "app/fontlist/fontdata.h"

#include "foundation/exceptions.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// A large grid's values go into blocks the program maps fresh from the system (its fixed mapping
// threshold), where each first write of a page is a fault: about half the read's time at 100,000
// rows. Another thread maps the pages in ahead of the reader, in the order the reader fills them;
// mapping a page writes nothing to it, so the two never disturb each other's bytes.
class TPageMapper {
public:
    struct TBlock {
        const void* Start;
        size_t Size;
    };
    // Below this the thread costs more than the faults it saves.
    static constexpr size_t kFrom = 4 << 20;

    // aBlocks are filled from their starts in step with each other; aFollowed is filled as far as
    // Reached says, and mapped a little ahead of that (its reserve past the end is never touched).
    TPageMapper(std::initializer_list<TBlock> aBlocks, TBlock aFollowed) {
        size_t total = 0;
        for (const TBlock& block : aBlocks)
            total += block.Size;
        if (total < kFrom) return;
        std::vector<TBlock> blocks(aBlocks);
        try {
            fThread = std::thread([this, blocks, aFollowed] { Map(blocks, aFollowed); });
        } catch (const std::system_error&) {
            // No thread to be had: the reader takes the faults itself.
        }
    }
    ~TPageMapper() {
        fStop.store(true, std::memory_order_relaxed);
        if (fThread.joinable()) fThread.join();
    }
    TPageMapper(const TPageMapper&) = delete;
    TPageMapper& operator=(const TPageMapper&) = delete;

    // How far the reader has filled the followed block, in bytes.
    void Reached(size_t aBytes) { fReached.store(aBytes, std::memory_order_relaxed); }

private:
    static bool MapPages(const TBlock& aBlock, size_t aFrom, size_t aTo) {
        static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        // Whole pages inside the block only: its neighbours' pages are not ours to touch.
        const auto start = reinterpret_cast<uintptr_t>(aBlock.Start);
        const uintptr_t from = (start + aFrom + page - 1) & ~(page - 1);
        const uintptr_t to = (start + std::min(aTo, aBlock.Size)) & ~(page - 1);
        if (to <= from) return true;
        // EINVAL: a system without it; anything else (memory short) leaves the faults to the reader.
        return ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
    }

    void Map(const std::vector<TBlock>& aBlocks, const TBlock& aFollowed) {
        constexpr size_t kStretches = 64;
        constexpr size_t kAhead = 1 << 20;
        size_t followed = 0;
        auto follow = [&] {
            const size_t to = fReached.load(std::memory_order_relaxed) + kAhead;
            if (to <= followed) return true;
            const bool mapped = MapPages(aFollowed, followed, to);
            followed = to;
            return mapped;
        };
        for (size_t s = 0; s < kStretches; ++s) {
            for (const TBlock& block : aBlocks) {
                if (fStop.load(std::memory_order_relaxed)) return;
                if (!MapPages(block, block.Size * s / kStretches, block.Size * (s + 1) / kStretches)) return;
            }
            if (!follow()) return;
        }
        while (!fStop.load(std::memory_order_relaxed) && followed < aFollowed.Size) {
            if (!follow()) return;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    std::atomic<bool> fStop{false};
    std::atomic<size_t> fReached{0};
    std::thread fThread;
};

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
    fKinds = {};
    fArena = {};
    fRows = {};
    fLastText.clear();
}

size_t TFontDataSet::Footprint() const {
    // What is filled: the arena's reserve past its end is never touched.
    return fValues.size() * 4 + fKinds.size() + fArena.size() * 4 + fRows.size() * sizeof(TFontRow);
}

void TFontDataSet::StartRows(size_t aRows, size_t aArenaBound) {
    const size_t values = aRows * fColumns.size();
    fValues.reserve(values);
    fKinds.reserve(values);
    fRows.reserve(aRows);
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
    fRows.emplace_back(this, uint32_t(fRows.size()));
}

bool TFontDataSet::DeSerialize(const void* aData, size_t aSize) {
    Clear();
    const auto* const bytes = static_cast<const uint8_t*>(aData);
    try {
        foundation::TBinaryDeSerializer reader(aData, int64_t(aSize));
        const int32_t columns = reader.ReadInteger();
        uint32_t rows = reader.ReadCardinal();
        // A name takes at least 6 bytes (letter, length, separator), a value at least 2.
        if (columns < 0 || int64_t(columns) * 6 > reader.Remaining())
            throw EFontDataException("DeSerialize: Invalid column count");
        if (columns > 0 && int64_t(rows) * columns * 2 > reader.Remaining() - int64_t(columns) * 6)
            throw EFontDataException("DeSerialize: Invalid row count");
        if (columns == 0) rows = 0;
        for (int32_t i = 0; i < columns; ++i)
            AddColumn(reader.ReadString());
        size_t pos = size_t(reader.Position());
        StartRows(rows, aSize - pos);
        // Every value's place exists before it is read (the count is bounded by the grid's bytes
        // above); the values are written by index, and a fault keeps only the whole rows.
        fValues.resize(size_t(rows) * size_t(columns));
        fKinds.resize(fValues.size());
        uint32_t* const values = fValues.data();
        uint8_t* const kinds = fKinds.data();
        TPageMapper mapper({{values, fValues.size() * sizeof(uint32_t)},
                            {kinds, fKinds.size()},
                            {fRows.data(), fRows.capacity() * sizeof(TFontRow)}},
                           {fArena.data(), fArena.capacity() * sizeof(uint32_t)});
        size_t at = 0;
        for (uint32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < columns; ++c) {
                if (pos >= aSize) throw EFontDataException("DeserializeRow: Truncated grid");
                const char letter = char(bytes[pos++]);
                size_t size;
                switch (letter) {
                case '0':
                    size = 0;
                    break;
                case 'I':
                case 'E':
                    size = 8;
                    break;
                case 'b':
                    size = 1;
                    break;
                case 'c':
                case 'i':
                    size = 4;
                    break;
                case 'w':
                    size = 2;
                    break;
                case 'U':
                case 'W': {
                    uint32_t length;
                    if (aSize - pos < 4) throw EFontDataException("DeserializeRow: Truncated grid");
                    std::memcpy(&length, bytes + pos, 4);
                    pos += 4;
                    size = length;
                    // As the result-set field: a text is whole UTF-16 units.
                    if (size % 2 != 0 || size > INT32_MAX)
                        throw EFontDataException("Create: Invalid field size for STRING");
                    break;
                }
                default:
                    throw EFontDataException(
                        foundation::SafeFormat("DeserializeRow: Unknown data type! \"%d\"", {int(letter)}));
                }
                if (size > aSize - pos) throw EFontDataException("DeserializeRow: Truncated grid");
                if (pos + size >= aSize || bytes[pos + size] != uint8_t(foundation::kValueSeparator))
                    throw EFontDataException("Expecting \"|\"");
                const uint8_t* value = bytes + pos;
                switch (letter) {
                case '0':
                    values[at] = 0;
                    kinds[at] = kNull;
                    break;
                case 'I':
                    values[at] = Arena(value, 8);
                    kinds[at] = kInt64;
                    break;
                case 'E':
                    values[at] = Arena(value, 8);
                    kinds[at] = kFloat;
                    break;
                case 'b':
                    // The byte as sent: any non-zero byte is true, and reads back as itself.
                    values[at] = value[0];
                    kinds[at] = kBoolean;
                    break;
                case 'c':
                case 'i':
                    values[at] = Load<uint32_t>(value);
                    kinds[at] = kInteger;
                    break;
                default:
                    kinds[at] = TextValue(value, uint32_t(size), c, values[at]);
                    break;
                }
                ++at;
                pos += size + 1;
            }
            EndRow();
            mapper.Reached(fArena.size() * sizeof(uint32_t));
        }
        fLastText.clear();
        return true;
    } catch (const foundation::Exception&) {
        // Only whole rows stay.
        fValues.resize(fRows.size() * fColumns.size());
        fKinds.resize(fValues.size());
        fLastText.clear();
        return false;
    }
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
    return set;
}

std::string TFontDataSet::Serialize() const {
    foundation::TBinarySerializer writer;
    writer.Write(int32_t(fColumns.size()));
    writer.Write(uint32_t(fRows.size()));
    for (const std::string& name : fColumns)
        writer.WriteString(name);
    for (uint32_t r = 0; r < fRows.size(); ++r) {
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
