/*
 * Turns a grid of bytes from the service into rows of typed fields, and converts single fields on
 * request. DeSerialize copies the bytes and hands over to Read, which checks the counts, sizes all
 * fields as one block and points each row at its slice of it. A text sent as UTF-16 points into
 * the copied bytes and a converted one into fConverted, so rows and fields hold only until the
 * next DeSerialize or the end of the set. FetchRow hands out the rows in order through one shared
 * cursor.
 */
#include "app/fontlist/dbresultset.h"

#include "foundation/strings.h"

#include <cstring>
#include <stdexcept>

namespace app {

namespace {

// The deserialiser with access to the bytes in place, so a text can be referenced, not copied.
class TGridReader : public foundation::TBinaryDeSerializer {
public:
    using TBinaryDeSerializer::TBinaryDeSerializer;
    // A 'U' or 'W' value: its UTF-16 bytes in place.
    const uint8_t* TakeText(uint32_t& aUnits) {
        // The value is laid out as letter, 4-byte length, units and separator. The returned
        // pointer leads into the reader's buffer and may be unaligned; TextUnit copes with that by
        // joining each unit from two bytes.
        char letter;
        InternalRead(&letter, 1);
        uint32_t length;
        InternalRead(&length, 4);
        const uint8_t* at = fData + fPos;
        InternalSkip(length);
        ReadFooter();
        // The stored length counts bytes: 10 bytes give 5 units.
        aUnits = length / 2;
        return at;
    }
};

} // namespace

const char* TDBField::TypeName() const {
    switch (fType) {
    case TDBFieldType::dftNull: return "NULL";
    case TDBFieldType::dftInteger: return "INTEGER";
    case TDBFieldType::dftInt64: return "INT64";
    case TDBFieldType::dftBoolean: return "BOOLEAN";
    case TDBFieldType::dftString: return "STRING";
    case TDBFieldType::dftFloat: return "FLOAT";
    }
    return "UNKNOWN";
}

// An Int64 field raises even when its value would fit, so a column sent with the letter 'I' or 'C'
// has to be read through GetAsDouble, GetAsBool or a text form.
int32_t TDBField::GetAsInteger() const {
    if (fType == TDBFieldType::dftInteger || fType == TDBFieldType::dftBoolean) return int32_t(fInteger);
    throw EDBResultSetException(
        foundation::SafeFormat("GetInteger: Cannot convert %s field to INTEGER", {TypeName()}));
}

// Int64 values beyond 2^53 can lose their last digits here; null and text fields raise.
double TDBField::GetAsDouble() const {
    switch (fType) {
    case TDBFieldType::dftFloat: return fFloat;
    case TDBFieldType::dftInteger:
    case TDBFieldType::dftInt64:
    case TDBFieldType::dftBoolean: return double(fInteger);
    default:
        throw EDBResultSetException(
            foundation::SafeFormat("GetDouble: Cannot convert %s field to FLOAT", {TypeName()}));
    }
}

std::u16string TDBField::GetAsUtf16() const {
    // Other types go through their text form, so a null gives an empty string instead of an error.
    if (fType != TDBFieldType::dftString) return foundation::Utf8ToUtf16(GetAsWideString());
    std::u16string text(fLength, u'\0');
    for (uint32_t i = 0; i < fLength; ++i)
        text[i] = TextUnit(i);
    return text;
}

std::string TDBField::GetAsWideString() const {
    switch (fType) {
    case TDBFieldType::dftNull: return "";
    case TDBFieldType::dftInteger:
    case TDBFieldType::dftInt64: return std::to_string(fInteger);
    case TDBFieldType::dftBoolean: return fInteger ? "True" : "False";
    case TDBFieldType::dftFloat: return foundation::SafeFormat("%g", {fFloat});
    case TDBFieldType::dftString: return foundation::Utf16LEBytesToUtf8(fText, size_t(fLength) * 2);
    }
    return "";
}

bool TDBField::GetAsBool() const {
    switch (fType) {
    case TDBFieldType::dftInteger:
    case TDBFieldType::dftInt64:
    case TDBFieldType::dftBoolean: return fInteger != 0;
    case TDBFieldType::dftString:
        // Exactly one unit is accepted: "1" is true, while an empty text or "True" raises. A null
        // raises too, through the default case.
        if (fLength != 1) throw EDBResultSetException("GetBool: Invalid field size for BOOLEAN");
        switch (TextUnit(0)) {
        case u'0':
        case u'N':
        case u'n': return false;
        case u'1':
        case u'Y':
        case u'y': return true;
        default: throw EDBResultSetException("GetBool: Invalid field value for BOOLEAN");
        }
    default:
        throw EDBResultSetException(
            foundation::SafeFormat("GetBool: Cannot convert %s field to BOOLEAN", {TypeName()}));
    }
}

bool TDBField::TextIs(std::string_view aAscii) const {
    if (fType != TDBFieldType::dftString || fLength != aAscii.size()) return false;
    for (uint32_t i = 0; i < fLength; ++i)
        if (TextUnit(i) != char16_t(uint8_t(aAscii[i]))) return false;
    return true;
}

const TDBField* TDBRow::GetFieldByIndex(int aIndex) const {
    if (aIndex < 0 || aIndex >= fCount)
        throw EDBResultSetException(foundation::SafeFormat("List index out of bounds (%d)", {aIndex}));
    return &fFields[aIndex];
}

bool TDBResultSet::FetchRow(const TDBRow*& aRow) {
    if (fCursor >= fRows.size()) {
        aRow = nullptr;
        return false;
    }
    // The caller gets a pointer into fRows, not a copy.
    aRow = &fRows[fCursor++];
    return true;
}

void TDBResultSet::DeSerialize(const void* aData, size_t aSize) {
    fRows.clear();
    fFields.clear();
    fColumns.clear();
    fConverted.clear();
    fCursor = 0;
    fBytes.reset(new uint8_t[aSize ? aSize : 1]);
    if (aSize) std::memcpy(fBytes.get(), aData, aSize);
    try {
        Read(aSize);
    } catch (...) {
        // A grid that fails part-way leaves no rows pointing at unread fields.
        fRows.clear();
        fFields.clear();
        throw;
    }
}

void TDBResultSet::Read(size_t aSize) {
    TGridReader reader(fBytes.get(), int64_t(aSize));
    const int32_t columns = reader.ReadInteger();
    uint32_t rows = reader.ReadCardinal();
    // A name takes at least 6 bytes (letter, length, separator), a field at least 2.
    if (columns < 0 || int64_t(columns) * 6 > reader.Remaining())
        throw EDBResultSetException("DeSerialize: Invalid column count");
    // Without columns the check below would multiply by zero and let any row count through to the
    // resize of fRows.
    if (columns == 0) rows = 0;
    // For example, 3 columns and 10 rows need 18 bytes for the names and 60 for the fields, so
    // fewer than 78 remaining bytes are refused.
    if (int64_t(rows) * columns * 2 > reader.Remaining() - int64_t(columns) * 6)
        throw EDBResultSetException("DeSerialize: Invalid row count");
    for (int32_t i = 0; i < columns; ++i)
        fColumns.push_back(reader.ReadString());
    // Sized once, before any row takes its pointer: growing fFields later could move the block and
    // leave the rows pointing at freed memory.
    fFields.resize(size_t(rows) * size_t(columns));
    fRows.resize(rows);
    // One pointer runs through the whole block: with 3 columns, row 2 starts at field 6.
    TDBField* field = fFields.data();
    for (uint32_t r = 0; r < rows; ++r) {
        fRows[r].fFields = field;
        fRows[r].fCount = columns;
        fRows[r].fIndex = int(r);
        for (int32_t c = 0; c < columns; ++c, ++field) {
            // The letter is only looked at here and must stay unread, as TakeText reads it again
            // itself.
            switch (reader.NextTokenType()) {
            case '0':
                reader.ReadNull();
                field->fType = TDBFieldType::dftNull;
                break;
            case 'I':
            case 'C':
                field->fType = TDBFieldType::dftInt64;
                field->fInteger = reader.ReadInt64();
                break;
            case 'B':
            case 'S':
            case 'm':
            case 's':
            case 'c':
            case 'i':
                field->fType = TDBFieldType::dftInteger;
                field->fInteger = reader.ReadInteger();
                break;
            case 'b':
                field->fType = TDBFieldType::dftBoolean;
                field->fInteger = reader.ReadBoolean() ? 1 : 0;
                break;
            case 'E':
            case 'f':
                field->fType = TDBFieldType::dftFloat;
                field->fFloat = reader.ReadExtended();
                break;
            case 'U':
            case 'W':
                field->fType = TDBFieldType::dftString;
                field->fText = reader.TakeText(field->fLength);
                break;
            case 'A':
            case 'a':
            case 'w': {
                // A deque keeps its elements in place when it grows at the end, so the pointers
                // that earlier fields hold into their texts stay valid.
                const std::u16string& text = fConverted.emplace_back(reader.ReadWideString());
                field->fType = TDBFieldType::dftString;
                field->fLength = uint32_t(text.size());
                field->fText = reinterpret_cast<const uint8_t*>(text.data());
                break;
            }
            // The length of an unknown value can't be told, so the reader can't step over it and
            // the whole grid is refused.
            default: throw EDBResultSetException("DeserializeRow: Unknown data type!");
            }
        }
    }
}

} // namespace app
