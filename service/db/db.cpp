#include "service/db/db.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace service {

using foundation::TVarRec;
using foundation::TVarRecs;

const char* DBDataTypeName(int aType) {
    switch (aType) {
    case ddtBlob:
        return "BLOB";
    case ddtInteger:
        return "INTEGER";
    case ddtInt64:
        return "INT64";
    case ddtBoolean:
        return "BOOLEAN";
    case ddtString:
        return "STRING";
    case ddtFloat:
        return "FLOAT";
    case ddtNull:
        return "NULL";
    default:
        return "UNKNOWN";
    }
}

// ---- TDBField

TDBField::TDBField(const void* aData, TDBDataType aType, int32_t aSize) {
    SetData(aData, aType, aSize);
}

TDBField::~TDBField() {
    delete[] fData;
}

void TDBField::CheckSize(TDBDataType aType, int32_t aSize) const {
    const char* message = nullptr;
    switch (aType) {
    case ddtInteger:
        if (aSize != 4) message = "Create: Invalid field size for INTEGER";
        break;
    case ddtInt64:
        if (aSize != 8) message = "Create: Invalid field size for INT64";
        break;
    case ddtBoolean:
        if (aSize != 1) message = "Create: Invalid field size for BOOLEAN";
        break;
    case ddtString:
        if (aSize % 2 != 0 || aSize < 0) message = "Create: Invalid field size for STRING";
        break;
    case ddtFloat:
        if (aSize != 8) message = "Create: Invalid field size for FLOAT";
        break;
    case ddtNull:
        if (aSize != 0) message = "Create: Invalid field size for NULL";
        break;
    default:
        if (aSize < 0) message = "Create: Invalid field size";
        break;
    }
    if (message) Raise(message);
}

void TDBField::SetData(const void* aData, TDBDataType aType, int32_t aSize) {
    fType = aType;
    fSize = aSize;
    delete[] fData;
    fData = nullptr;
    CheckSize(aType, aSize);
    if (aSize > 0) {
        auto* copy = new uint8_t[size_t(aSize)];
        std::memcpy(copy, aData, size_t(aSize));
        fData = copy;
    }
}

namespace {
template <class T> T Load(const uint8_t* aData) {
    T value;
    std::memcpy(&value, aData, sizeof value);
    return value;
}
} // namespace

bool TDBField::GetAsBool() const {
    switch (fType) {
    case ddtInteger:
        return Load<int32_t>(fData) != 0;
    case ddtInt64:
        return Load<int64_t>(fData) != 0;
    case ddtBoolean:
        if (fSize != 1) Raise("GetBool: Invalid field size for BOOLEAN");
        return fData[0] != 0;
    case ddtString: {
        if (fSize != 2) Raise("GetBool: Invalid field size for BOOLEAN");
        char16_t c = Load<char16_t>(fData);
        if (c == u'0' || c == u'N' || c == u'n') return false;
        if (c == u'1' || c == u'Y' || c == u'y') return true;
        Raise("GetBool: Invalid field value for BOOLEAN");
    }
    default:
        RaiseFmt("GetBool: Cannot convert %s field to BOOLEAN", {DBDataTypeName(fType)});
    }
}

int32_t TDBField::GetAsInteger() const {
    if (fType == ddtInteger) return Load<int32_t>(fData);
    if (fType == ddtBoolean) return fData[0];
    RaiseFmt("GetInteger: Cannot convert %s field to INTEGER", {DBDataTypeName(fType)});
}

uint32_t TDBField::GetAsCardinal() const {
    if (fType == ddtInteger) return Load<uint32_t>(fData);
    if (fType == ddtBoolean) return fData[0];
    RaiseFmt("GetInteger: Cannot convert %s field to INTEGER", {DBDataTypeName(fType)});
}

int64_t TDBField::GetAsInt64() const {
    if (fType == ddtInteger) return Load<int32_t>(fData);
    if (fType == ddtInt64) return Load<int64_t>(fData);
    if (fType == ddtBoolean) return fData[0];
    RaiseFmt("GetInteger: Cannot convert %s field to INT64", {DBDataTypeName(fType)});
}

uint64_t TDBField::GetAsUInt64() const {
    return static_cast<uint64_t>(GetAsInt64());
}

double TDBField::GetAsDouble() const {
    switch (fType) {
    case ddtInteger:
        return Load<int32_t>(fData);
    case ddtInt64:
        return double(Load<int64_t>(fData));
    case ddtBoolean:
        return fData[0];
    case ddtFloat:
        return Load<double>(fData);
    default:
        RaiseFmt("GetFloat: Cannot convert %s field to FLOAT", {DBDataTypeName(fType)});
    }
}

std::u16string TDBField::GetAsUtf16() const {
    if (fType != ddtString && fType != ddtBlob)
        RaiseFmt("GetWideString: Cannot convert %s field to WIDESTRING", {DBDataTypeName(fType)});
    std::u16string text(size_t(fSize) / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), fData, text.size() * 2);
    return text;
}

std::string TDBField::GetAsWideString() const {
    switch (fType) {
    case ddtBlob:
    case ddtString:
        return foundation::Utf16ToUtf8(GetAsUtf16());
    case ddtInteger:
        return std::to_string(Load<int32_t>(fData));
    case ddtInt64:
        return std::to_string(Load<int64_t>(fData));
    case ddtBoolean:
        return fData[0] ? "True" : "False";
    case ddtFloat: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", Load<double>(fData));
        return buf;
    }
    default:
        RaiseFmt("GetWideString: Cannot convert %s field to WIDESTRING", {DBDataTypeName(fType)});
    }
}

// ---- TDBRow

TDBRow::TDBRow(TDBResultSet* aOwner) : fOwner(aOwner) {
    if (!aOwner) Raise("Create: Owner cannot be nil");
}

TDBRow::~TDBRow() = default;

TDBField* TDBRow::GetFieldByIndex(int aIndex) const {
    if (aIndex < 0 || aIndex >= FieldCount())
        throw EDBRowFieldOutOfBounds(foundation::SafeFormat("Field index out of bounds \"%d\"", {aIndex}));
    return fBlock ? fBlockAt(fBlock, aIndex) : fFields[size_t(aIndex)].get();
}

void TDBRow::AddField(std::unique_ptr<TDBField> aField) {
    if (fBlock) Raise("AddField: the row's fields are a block");
    fFields.push_back(std::move(aField));
}

void TDBRow::BorrowFieldBlock(void* aBlock, TFieldAt aAt, int aCount) {
    if (!fFields.empty()) Raise("BorrowFieldBlock: the row has fields");
    fBlock = aBlock;
    fBlockAt = aAt;
    fBlockCount = aCount;
}

// ---- TDBResultSet

TDBResultSet::TDBResultSet() = default;

TDBResultSet::~TDBResultSet() {
    if (fConnection) {
        std::lock_guard<std::mutex> guard(fConnection->fResultSetsLock);
        auto& list = fConnection->fResultSets;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    fColumns.clear();
    fRows.clear();
}

bool TDBResultSet::FetchRow(TDBRow*& aRow) {
    if (fCursor >= fRows.size()) {
        aRow = nullptr;
        return false;
    }
    aRow = fRows[fCursor++].get();
    return true;
}

bool TDBResultSet::SelectRow(int aIndex) {
    if (aIndex < 0 || size_t(aIndex) >= fRows.size()) return false;
    fCursor = size_t(aIndex);
    return true;
}

bool TDBResultSet::FetchRowById(int aIndex, TDBRow*& aRow) {
    aRow = nullptr;
    return SelectRow(aIndex) && FetchRow(aRow);
}

bool TDBResultSet::JumpRows(int aCount) {
    if (fCursor >= fRows.size() || aCount == 0) return false;
    int64_t target = int64_t(fCursor) + aCount;
    if (target < 0 || target >= int64_t(fRows.size())) return false;
    fCursor = size_t(target);
    return true;
}

void TDBResultSet::Rewind() {
    fCursor = 0;
}

void TDBResultSet::Clear() {
    fColumns.clear();
    fRows.clear();
    fCursor = 0;
}

int TDBResultSet::GetColumnIndex(std::string_view aName) const {
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (foundation::SameText(fColumns[i].Name, aName)) return int(i);
    return -1;
}

std::string TDBResultSet::GetColumnName(int aIndex) const {
    if (aIndex < 0 || size_t(aIndex) >= fColumns.size())
        RaiseFmt("GetColumnName: TDBResultSet.GetColumnName: Column index out of bounds %d", {aIndex});
    return fColumns[size_t(aIndex)].Name;
}

int TDBResultSet::GetColumnTypeIndex(int aIndex) const {
    if (aIndex < 0 || size_t(aIndex) >= fColumns.size())
        RaiseFmt("GetColumnTypeIndex: Column index out of bounds %d", {aIndex});
    return fColumns[size_t(aIndex)].Type;
}

int TDBResultSet::GetColumnTypeName(std::string_view aName) const {
    int index = GetColumnIndex(aName);
    if (index < 0) RaiseFmt("GetColumnTypeName: Column does not exist \"%s\"", {std::string(aName)});
    return fColumns[size_t(index)].Type;
}

// ---- TDBQuery

TDBQuery::TDBQuery(TDBConnection* aConnection) : fConnection(aConnection) {
    if (!aConnection) Raise("Create: Cannot create a TDBQuery without a connection");
    aConnection->fQueries.push_back(this);
}

TDBQuery::~TDBQuery() {
    auto& list = fConnection->fQueries;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool TDBQuery::Prepare(std::string_view aFormat, const TVarRecs& aArgs) {
    return Prepare(foundation::Format(aFormat, aArgs));
}

bool TDBQuery::Reset() {
    fBindIndex = 0;
    return true;
}

bool TDBQuery::Bind(std::string_view aFormat, const TVarRecs& aArgs) {
    size_t arg = 0;
    for (char letter : aFormat) {
        if (letter != '0' && arg >= aArgs.size())
            fConnection->Error("Number of arguments differs from parameters");
        bool ok = false;
        switch (letter) {
        case '0':
            ok = BindNull(NextBindIndex());
            break;
        case 'd': {
            const TVarRec& v = aArgs[arg];
            if (!v.IsIntegral())
                fConnection->Error(
                    foundation::SafeFormat("Invalid argument type for \"d\" at index \"%d\"", {int(arg)}));
            int64_t value = v.AsInt64();
            bool narrow = v.GetKind() == TVarRec::Kind::Integer && value >= INT32_MIN && value <= INT32_MAX;
            ok = narrow ? BindInteger(NextBindIndex(), int32_t(value)) : BindInt64(NextBindIndex(), value);
            ++arg;
            break;
        }
        case 'f': {
            const TVarRec& v = aArgs[arg];
            if (v.GetKind() != TVarRec::Kind::Float)
                fConnection->Error(
                    foundation::SafeFormat("Invalid argument type for \"f\" at index \"%d\"", {int(arg)}));
            ok = BindDouble(NextBindIndex(), v.AsFloat());
            ++arg;
            break;
        }
        case 's': {
            const TVarRec& v = aArgs[arg];
            if (v.GetKind() != TVarRec::Kind::String && v.GetKind() != TVarRec::Kind::Char)
                fConnection->Error(
                    foundation::SafeFormat("Invalid argument type for \"s\" at index \"%d\"", {int(arg)}));
            ok = BindText(NextBindIndex(), std::string_view(v.AsString()));
            ++arg;
            break;
        }
        default:
            fConnection->Error(foundation::SafeFormat("Unknown format type \"%s\" at index \"%d\"",
                                                      {std::string(1, letter), int(arg)}));
        }
        if (!ok) return false;
    }
    return true;
}

// ---- TDBConnection

TDBConnection::TDBConnection(std::string aName) : fName(std::move(aName)) {}

TDBConnection::~TDBConnection() {
    FreeQueries();
}

void TDBConnection::FreeQueries() {
    while (!fQueries.empty())
        delete fQueries.back(); // each removes itself
}

bool TDBConnection::Disconnect() {
    FreeQueries();
    return true;
}

void TDBConnection::Error(const std::string& aMessage) const {
    fLastError = aMessage;
    LogError(aMessage);
    GetExceptionClass().Throw(aMessage, __builtin_return_address(0));
    __builtin_unreachable(); // Throw always raises
}

void TDBConnection::ErrorSilent(const std::string& aMessage) const {
    fLastError = aMessage;
    GetExceptionClass().Throw(aMessage, __builtin_return_address(0));
    __builtin_unreachable(); // Throw always raises
}

bool TDBConnection::Query(std::string_view aFormat, const TVarRecs& aArgs, TDBResultSet* aResultSet) {
    return Query(std::string_view(foundation::SafeFormat(aFormat, aArgs)), aResultSet);
}

TDBQuery* TDBConnection::NewPreparedQuery(std::string_view aSQL) {
    TDBQuery* query = NewQuery();
    if (query->Prepare(aSQL)) return query;
    delete query;
    return nullptr;
}

std::unique_ptr<TDBResultSet> TDBConnection::NewResultSet() {
    std::unique_ptr<TDBResultSet> resultSet = CreateResultSet();
    resultSet->fConnection = this;
    std::lock_guard<std::mutex> guard(fResultSetsLock);
    fResultSets.push_back(resultSet.get());
    return resultSet;
}

namespace {
bool IsBlank(std::string_view aLine) {
    return std::all_of(aLine.begin(), aLine.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}
} // namespace

bool TDBConnection::RunLines(const std::vector<std::string>& aLines, TDBResultSet* aResultSet) {
    std::string buffer;
    for (const std::string& line : aLines) {
        buffer += line;
        buffer += '\n';
        if (IsBlank(line) && !IsBlank(buffer)) {
            if (!Query(std::string_view(buffer), aResultSet)) return false;
            buffer.clear();
        }
    }
    // A script need not end with a blank line: its last statement runs too.
    if (!IsBlank(buffer) && !Query(std::string_view(buffer), aResultSet)) return false;
    return true;
}

bool TDBConnection::MultiQuery(std::string_view aScript, TDBResultSet* aResultSet) {
    std::vector<std::string> lines;
    std::string text(aScript);
    text += '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return RunLines(lines, aResultSet);
}

bool TDBConnection::MultiQuery(const std::vector<std::string>& aLines, TDBResultSet* aResultSet) {
    return RunLines(aLines, aResultSet);
}

} // namespace service
