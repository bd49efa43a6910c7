// The desktop program's read-only form of a result set that the service sent as a grid: the grid's
// bytes are kept once and every field points into them, so a view of 100,000 fonts is read without
// copying its texts.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/serialization.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app {

using foundation::Exception;
FOUNDATION_EXCEPTION(EDBResultSetException, Exception);

enum class TDBFieldType : uint8_t { dftNull, dftInteger, dftInt64, dftBoolean, dftString, dftFloat };

class TDBField {
public:
    TDBFieldType DataType() const { return fType; }
    bool GetIsNull() const { return fType == TDBFieldType::dftNull; }
    // Integers and Booleans; any other type raises "GetInteger: Cannot convert %s field to INTEGER".
    int32_t GetAsInteger() const;
    // Integer fields as decimal text, Booleans as "True"/"False", floats by the default form.
    std::string GetAsWideString() const;
    std::u16string GetAsUtf16() const;
    // Integers: non-zero; Booleans; a one-character text "0", "N", "n" / "1", "Y", "y".
    bool GetAsBool() const;
    double GetAsDouble() const;

    // Text fields: the UTF-16 code units in place (no copy); 0 units for other types.
    uint32_t TextLength() const { return fType == TDBFieldType::dftString ? fLength : 0; }
    char16_t TextUnit(uint32_t aIndex) const {
        return char16_t(fText[2 * aIndex] | (fText[2 * aIndex + 1] << 8));
    }
    // True when the field is a text of exactly these (ASCII) characters.
    bool TextIs(std::string_view aAscii) const;

private:
    friend class TDBResultSet;
    const char* TypeName() const;
    TDBFieldType fType = TDBFieldType::dftNull;
    uint32_t fLength = 0;
    union {
        int64_t fInteger = 0;
        double fFloat;
        const uint8_t* fText;
    };
};

class TDBRow {
public:
    // Raises the list's range error for an index outside the row.
    const TDBField* GetFieldByIndex(int aIndex) const;
    int FieldCount() const { return fCount; }
    // The row's position in its set.
    int Index() const { return fIndex; }

private:
    friend class TDBResultSet;
    const TDBField* fFields = nullptr;
    int fCount = 0;
    int fIndex = 0;
};

class TDBResultSet {
public:
    TDBResultSet() = default;
    TDBResultSet(const TDBResultSet&) = delete;
    TDBResultSet& operator=(const TDBResultSet&) = delete;

    // Reads the service's grid (column count, row count, column names, then every field); the
    // bytes are copied. Raises the reader's errors on a malformed grid; counts are checked against
    // the bytes before anything is allocated.
    void DeSerialize(const void* aData, size_t aSize);

    void Rewind() { fCursor = 0; }
    // The next row, or false at the end.
    bool FetchRow(const TDBRow*& aRow);
    int RowCount() const { return int(fRows.size()); }
    const TDBRow& Row(int aIndex) const { return fRows[size_t(aIndex)]; }
    int ColumnCount() const { return int(fColumns.size()); }
    const std::string& ColumnName(int aIndex) const { return fColumns[size_t(aIndex)]; }

private:
    void Read(size_t aSize);
    std::unique_ptr<uint8_t[]> fBytes;
    // Texts that arrived in another form than UTF-16 (8-bit texts, single characters), converted.
    std::deque<std::u16string> fConverted;
    std::vector<std::string> fColumns;
    std::vector<TDBField> fFields;
    std::vector<TDBRow> fRows;
    size_t fCursor = 0;
};

} // namespace app
