/*
 * Writes result sets as a byte grid and reads such grids back into result sets in two ways. A grid
 * starts with the column count, the row count and the column names, followed by the fields row by
 * row. TStringDBResultSet builds a field object for each value it reads, while TVirtualResultSet
 * keeps one copy of the bytes and lets its fields point into it. Both share ReadHead, which must
 * pass before rows are built, and both turn a foundation exception into false.
 */
#include "service/db/serialization.h"

#include "foundation/serialization.h"
#include "service/db/virtualset.h"

#include <cstring>

namespace service {

namespace {

FOUNDATION_EXCEPTION(EGridException, EDBException);

// Reads the grid's head; checks the counts against the bytes left so no hostile count allocates.
void ReadHead(foundation::TBinaryDeSerializer& aReader, int32_t& aColumns, uint32_t& aRows) {
    aColumns = aReader.ReadInteger();
    aRows = aReader.ReadCardinal();
    // A name takes at least 6 bytes (letter, length, separator), a field at least 2.
    if (aColumns < 0 || int64_t(aColumns) * 6 > aReader.Remaining())
        throw EGridException("DeSerialize: Invalid column count");
    // The names are taken off first: 2 columns and 3 rows need 12 bytes for names and 3 * 2 * 2 =
    // 12 for fields, so fewer than 24 bytes left are refused.
    if (aColumns > 0 && int64_t(aRows) * aColumns * 2 > aReader.Remaining() - int64_t(aColumns) * 6)
        throw EGridException("DeSerialize: Invalid row count");
    // Without columns the row count was not checked, and a row would take no bytes, so the count
    // is dropped to keep the row loops from running on it.
    if (aColumns == 0) aRows = 0;
}

} // namespace

std::string TStringDBResultSet::Serialize(TDBResultSet& aResultSet) {
    // All rows are fetched first, because the row count goes out ahead of the fields. This leaves
    // the result set's cursor at its end.
    std::vector<TDBRow*> rows;
    TDBRow* row;
    while (aResultSet.FetchRow(row))
        rows.push_back(row);
    foundation::TBinarySerializer writer;
    int32_t columns = aResultSet.ColumnCount();
    writer.Write(columns);
    writer.Write(uint32_t(rows.size()));
    for (int i = 0; i < columns; ++i)
        writer.WriteString(aResultSet.GetColumnName(i));
    for (TDBRow* r : rows) {
        for (int i = 0; i < r->FieldCount(); ++i) {
            TDBField* f = r->GetFieldByIndex(i);
            switch (f->DataType()) {
            case ddtInteger:
                writer.Write(f->GetAsInteger());
                break;
            case ddtInt64:
                writer.Write(f->GetAsInt64());
                break;
            case ddtBoolean:
                writer.Write(f->GetAsBool());
                break;
            case ddtString:
                writer.WriteString(f->GetAsWideString());
                break;
            case ddtFloat:
                writer.Write(f->GetAsDouble());
                break;
            case ddtNull:
                writer.WriteNull();
                break;
            default:
                throw EGridException("TStringDBResultSet.Serialize: Unknown datatype");
            }
        }
    }
    return writer.AsRawByteString();
}

bool TStringDBResultSet::DeSerialize(TDBResultSet& aResultSet, const void* aData, size_t aSize) {
    aResultSet.Clear();
    try {
        foundation::TBinaryDeSerializer reader(aData, int64_t(aSize));
        int32_t columns;
        uint32_t rows;
        ReadHead(reader, columns, rows);
        for (int32_t i = 0; i < columns; ++i)
            aResultSet.AddColumn(reader.ReadString(), 0);
        for (uint32_t r = 0; r < rows; ++r) {
            auto row = std::make_unique<TDBRow>(&aResultSet);
            row->Reserve(size_t(columns));
            for (int32_t c = 0; c < columns; ++c) {
                std::unique_ptr<TDBField> field;
                // The letter picks the field type: 'c' and 'i' both become a 32-bit integer, and
                // text of 3 units is stored with a size of 6 bytes.
                switch (reader.NextTokenType()) {
                case '0':
                    reader.ReadNull();
                    field = std::make_unique<TDBField>(nullptr, ddtNull, 0);
                    break;
                case 'I': {
                    int64_t v = reader.ReadInt64();
                    field = std::make_unique<TDBField>(&v, ddtInt64, 8);
                    break;
                }
                case 'U':
                case 'W':
                case 'w': {
                    std::u16string v = reader.ReadWideString();
                    field = std::make_unique<TDBField>(v.data(), ddtString, int32_t(v.size() * 2));
                    break;
                }
                case 'b': {
                    uint8_t v = reader.ReadBoolean() ? 1 : 0;
                    field = std::make_unique<TDBField>(&v, ddtBoolean, 1);
                    break;
                }
                case 'c':
                case 'i': {
                    int32_t v = reader.ReadInteger();
                    field = std::make_unique<TDBField>(&v, ddtInteger, 4);
                    break;
                }
                case 'E': {
                    // The writer writes floats (a font's version is one), so the reader takes them back.
                    double v = reader.ReadExtended();
                    field = std::make_unique<TDBField>(&v, ddtFloat, 8);
                    break;
                }
                default:
                    throw EGridException("DeserializeRow: Unknown data type!");
                }
                row->AddField(std::move(field));
            }
            aResultSet.AppendRow(std::move(row));
        }
        aResultSet.Rewind();
        return true;
    } catch (const foundation::Exception&) {
        return false;
    }
}

// Raises where TStringDBResultSet::DeSerialize would return false, and appends to what the list
// holds. A failure midway leaves the strings read so far in the list.
bool DeserializeStringList(const void* aData, size_t aSize, std::vector<std::string>& aList) {
    foundation::TBinaryDeSerializer reader(aData, int64_t(aSize));
    if (reader.ReadInteger() != 1) throw EGridException("TStringList can have only 1 column");
    uint32_t rows = reader.ReadCardinal();
    // Checked before the reserve: a string takes at least a letter and a separator.
    if (int64_t(rows) * 2 > reader.Remaining()) throw EGridException("DeSerialize: Invalid row count");
    aList.reserve(aList.size() + rows);
    // The column's name stands between the counts and the rows and is read only to get past it.
    reader.ReadString();
    for (uint32_t r = 0; r < rows; ++r)
        aList.push_back(reader.ReadString());
    return true;
}

// ---- TVirtualResultSet

void TVirtualDBField::SetData(const void* aData, TDBDataType aType, int32_t aSize) {
    CheckSize(aType, aSize);
    fType = aType;
    fSize = aSize;
    // Only the address is kept, so the bytes must outlive the field.
    fData = static_cast<const uint8_t*>(aData);
}

TVirtualResultSet::~TVirtualResultSet() {
    Clear();
}

void TVirtualResultSet::Clear() {
    // The rows go first, as they borrow the field block, and the block goes before the bytes its
    // fields point into.
    TDBResultSet::Clear();
    fFirstField.reset();
    fData.reset();
    fDataSize = 0;
}

// Works on a private copy, so the caller's buffer may go once this returns. The fields are one
// block of rows * columns entries, and each row borrows its own stretch. After a failure the rows
// appended so far stay until the next Clear.
bool TVirtualResultSet::DeSerialize(const void* aData, size_t aSize) {
    Clear();
    try {
        fData.reset(new uint8_t[aSize ? aSize : 1]);
        if (aSize) std::memcpy(fData.get(), aData, aSize);
        fDataSize = aSize;
        foundation::TVirtualDeserializer reader(fData.get(), int64_t(aSize));
        int32_t columns;
        uint32_t rows;
        ReadHead(reader, columns, rows);
        for (int32_t i = 0; i < columns; ++i)
            AddColumn(reader.ReadString(), 0);
        size_t count = size_t(rows) * size_t(columns);
        if (count == 0) {
            LogString(foundation::SafeFormat(
                "TVirtualResultSet.DeSerialize - Empty grid? vColumns %d - vRows %d", {columns, rows}));
            Rewind();
            return true;
        }
        // One allocation for the whole grid: with 3 rows of 2 columns, row 1 uses entries 2 and 3.
        fFirstField.reset(new TVirtualDBField[count]);
        TVirtualDBField* field = fFirstField.get();
        for (uint32_t r = 0; r < rows; ++r) {
            auto row = std::make_unique<TDBRow>(this);
            // The function steps in whole TVirtualDBField objects; indexing through a TDBField
            // pointer would step by the size of that type.
            row->BorrowFieldBlock(
                field, [](void* aBlock, int aIndex) -> TDBField* { return static_cast<TVirtualDBField*>(aBlock) + aIndex; },
                columns);
            for (int32_t c = 0; c < columns; ++c, ++field) {
                // Straight from the bytes, in place: a grid of a large view holds millions of fields.
                if (reader.Remaining() < 1) throw EGridException("DeserializeRow: Truncated grid");
                const char letter = char(*reader.VirtRead(1));
                TDBDataType type;
                size_t size;
                switch (letter) {
                case '0':
                    type = ddtNull;
                    size = 0;
                    break;
                case 'I':
                    type = ddtInt64;
                    size = 8;
                    break;
                case 'b':
                    type = ddtBoolean;
                    size = 1;
                    break;
                case 'c':
                case 'i':
                    type = ddtInteger;
                    size = 4;
                    break;
                case 'w':
                    type = ddtString;
                    size = 2;
                    break;
                case 'U':
                case 'W': {
                    // The length is in bytes and is copied out since it may sit at an unaligned
                    // address; 'w' above has no length and holds one unit.
                    uint32_t length;
                    if (reader.Remaining() < 4) throw EGridException("DeserializeRow: Truncated grid");
                    std::memcpy(&length, reader.VirtRead(4), 4);
                    type = ddtString;
                    size = length;
                    break;
                }
                case 'E':
                    type = ddtFloat;
                    size = 8;
                    break;
                default:
                    throw EGridException(
                        foundation::SafeFormat("DeserializeRow: Unknown data type! \"%d\"", {int(letter)}));
                }
                // Tested before the read, and against INT32_MAX because the field's size is a
                // signed 32-bit number.
                if (int64_t(size) > reader.Remaining() || size > INT32_MAX)
                    throw EGridException("DeserializeRow: Truncated grid");
                const uint8_t* at = reader.VirtRead(int64_t(size));
                field->SetData(size ? at : nullptr, type, int32_t(size));
                // The separator confirms the size: a 32-bit integer takes 6 bytes, letter, 4 bytes
                // and separator, and the next letter must start right after.
                if (reader.Remaining() < 1 || *reader.VirtRead(1) != uint8_t(foundation::kValueSeparator))
                    throw EGridException("Expecting \"|\"");
            }
            AppendRow(std::move(row));
        }
        Rewind();
        return true;
    } catch (const foundation::Exception&) {
        return false;
    }
}

} // namespace service
