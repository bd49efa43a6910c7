/*
 * Fills work items from catalogue rows and writes a queue of them out in two byte forms. An item
 * is filled by the reader that suits its row, with collections fed one row at a time, and is then
 * added to a queue. Serialize gives the operations to perform, with file contents where an item
 * asks for saving, while SerializeForFeedback gives a plain table of results.
 */
#include "service/fontops/workqueue.h"
#include "service/fontops/jobpaths.h"

#include "service/db/db.h"

#include "foundation/exceptionhandler.h"
#include "foundation/serialization.h"

namespace service {

using foundation::TExceptionHandler;

// Reads the field in its stored type before narrowing, so 2.9 becomes 2 and -2.9 becomes -2. A
// real has to lie within the 32-bit range for the conversion to be defined.
int32_t FieldAsInt32(const TDBField* aField) {
    if (aField->DataType() == ddtFloat) return int32_t(aField->GetAsDouble());
    if (aField->DataType() == ddtInt64) return int32_t(aField->GetAsInt64());
    return aField->GetAsInteger();
}

namespace {

// Null becomes an empty string, so callers can't tell the two apart.
std::string Text(const TDBRow* aRow, int aIndex) {
    const TDBField* field = aRow->GetFieldByIndex(aIndex);
    return field->GetIsNull() ? std::string() : field->GetAsWideString();
}

int32_t Int(const TDBRow* aRow, int aIndex) {
    return FieldAsInt32(aRow->GetFieldByIndex(aIndex));
}

} // namespace

TFontOperatorWorkQueueItem::TFontOperatorWorkQueueItem(int32_t aFontId, uint32_t aOperation)
    : fFontId(aFontId), fOperation(aOperation) {
    // Marks the resource data as not filled in until SetResourceData replaces it.
    fResourceData.State = rsInvalid;
}

bool TFontOperatorWorkQueueItem::IsType1Pair() const {
    return IsType1() && !IsType1ProgramPath(fAbsolutePath);
}

// The id is checked before any field is set, so a row of another font leaves the item unchanged.
void TFontOperatorWorkQueueItem::GetDataFromInstallRow(TDBRow* aRow) {
    if (Int(aRow, 0) != fFontId) Raise("FontId does not match row contents!");
    fCollectionId = Int(aRow, 1);
    fTypeKDX = Int(aRow, 2);
    fFontName = Text(aRow, 4);
    fVersion = Int(aRow, 5);
    // Without a resource the path column isn't read, and fAbsolutePath keeps what it had. The -1
    // differs from the 0 of an item that was never filled.
    if (aRow->GetFieldByIndex(6)->GetIsNull()) {
        fResourceId = -1;
    } else {
        fResourceId = Int(aRow, 6);
        fAbsolutePath = Text(aRow, 8);
    }
    fOldRegistryName = fFontName;
    fNewRegistryName = fFontName;
    // Statements may leave out the last column, so the field count is tested before index 10 is
    // touched.
    fKDXLoaded = aRow->FieldCount() > 10 && !aRow->GetFieldByIndex(10)->GetIsNull();
}

bool TFontOperatorWorkQueueItem::GetDataFromRowTTC(TDBRow* aRow) {
    std::string name = Text(aRow, 4);
    // Built before the branch below, because GetDataFromInstallRow overwrites fNewRegistryName
    // with the single name. The names join in row order, so the order of the query decides the
    // result; fOldRegistryName keeps the item's own name alone.
    std::string joined = fNewRegistryName.empty() ? name : fNewRegistryName + " & " + name;
    bool own = Int(aRow, 0) == fFontId;
    if (own)
        GetDataFromInstallRow(aRow);
    else
        fSubItems.push_back(
            std::make_unique<TFontOperatorWorkQueueSubItem>(Int(aRow, 0), name, Int(aRow, 5)));
    fNewRegistryName = joined;
    return own;
}

// fFontId stays as constructed; the issue's id goes to fExtraId. Old and new registry values start
// out equal, so a later step has to change only the new ones.
void TFontOperatorWorkQueueItem::GetDataFromRegFixRow(TDBRow* aRow) {
    fExtraId = Int(aRow, 0);
    fRegIssueType = Int(aRow, 1);
    fTypeKDX = 1;
    fCollectionId = Int(aRow, 2);
    fResourceId = Int(aRow, 3);
    fFontName = Text(aRow, 4);
    fOldRegistryName = fFontName;
    fNewRegistryName = fFontName;
    fOldRegistryPath = Text(aRow, 5);
    fNewRegistryPath = fOldRegistryPath;
}

// The id replaces the one given to the constructor and serves as resource id too, and the file
// path doubles as the name.
void TFontOperatorWorkQueueItem::GetDataFromResErrorRow(TDBRow* aRow) {
    fFontId = Int(aRow, 0);
    fResourceId = fFontId;
    fFontName = Text(aRow, 1);
    fOldRegistryPath = fFontName;
}

TFontOperatorWorkQueueItem* TFontOperatorWorkQueue::Add(TFontOperatorWorkQueueItem* aItem) {
    fItems.push_back(aItem);
    return aItem;
}

// An owning queue deletes its items, so they must come from new and belong to no second owning
// queue.
void TFontOperatorWorkQueue::Clear() {
    if (fOwnsObjects)
        for (TFontOperatorWorkQueueItem* item : fItems)
            delete item;
    fItems.clear();
}

// Looks at the items alone: a font present only as a sub-item isn't found.
bool TFontOperatorWorkQueue::Contains(int32_t aFontId) const {
    for (const TFontOperatorWorkQueueItem* item : fItems)
        if (item->fFontId == aFontId) return true;
    return false;
}

bool TFontOperatorWorkQueue::FindItemByFontId(int32_t aFontId, int aStartIndex,
                                              TFontOperatorWorkQueueItem*& aItem) const {
    aItem = nullptr;
    for (int i = std::max(aStartIndex, 0); i < Count(); ++i)
        if (fItems[size_t(i)]->fFontId == aFontId) {
            aItem = fItems[size_t(i)];
            return true;
        }
    return false;
}

int TFontOperatorWorkQueue::GetAbsoluteCount() const {
    int count = 0;
    for (const TFontOperatorWorkQueueItem* item : fItems)
        if (!item->fParent) count += 1 + int(item->fSubItems.size());
    return count;
}

std::string TFontOperatorWorkQueue::Serialize() const {
    foundation::TBinarySerializer out;
    out.Write(int32_t(Count()));
    for (const TFontOperatorWorkQueueItem* item : fItems) {
        out.Write(item->fFontId);
        out.Write(item->fStatus);
        out.Write(int32_t(item->fToPerformFlags));
        out.WriteString(item->fOldRegistryPath);
        out.WriteString(item->fNewRegistryPath);
        // The flags were written just above, so a reader can tell from them whether this part
        // follows. It must test the same flag or it loses its place in the stream.
        if (item->ToPerform(fifSaveResource)) {
            const TResourceData& data = item->fResourceData;
            bool two = !data.Path2.empty();
            out.Write(int8_t(two ? 2 : 1));
            out.WriteString(data.Path1);
            out.Write(data.Size1);
            // A null blob is written as an empty block, while the size before it still goes out as
            // stored.
            out.WriteBlock(data.Blob1, data.Blob1 ? data.Size1 : 0);
            if (two) {
                out.WriteString(data.Path2);
                out.Write(data.Size2);
                out.WriteBlock(data.Blob2, data.Blob2 ? data.Size2 : 0);
            }
        }
    }
    return out.AsRawByteString();
}

std::string TFontOperatorWorkQueue::SerializeForFeedback() const {
    const std::string crumb = "TFontOperatorWorkQueue.SerializeForFeedback ";
    TExceptionHandler::StoreInfo(crumb + "Count", std::to_string(Count()));
    foundation::TBinarySerializer out;
    out.Write(int8_t(4));
    out.Write(int32_t(Count()));
    for (const char* column : {"font_id", "status", "font_name", "operation"})
        out.WriteString(column);
    for (const TFontOperatorWorkQueueItem* item : fItems) {
        TExceptionHandler::StoreInfo(crumb + "FontId", std::to_string(item->fFontId));
        TExceptionHandler::StoreInfo(crumb + "Status", std::to_string(item->fStatus));
        TExceptionHandler::StoreInfo(crumb + "FontName", item->fFontName);
        TExceptionHandler::StoreInfo(crumb + "Operation", std::to_string(item->fOperation));
        // The four cells must keep the order of the column names written above.
        out.Write(item->fFontId);
        out.Write(uint32_t(item->fStatus));
        out.WriteString(item->fFontName);
        out.Write(item->fOperation);
    }
    return out.AsRawByteString();
}

} // namespace service
