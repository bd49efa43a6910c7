// The font operator's work queue: one item per font with what the job needs of its files,
// registry values and catalogue rows, the steps to perform and performed, and its result.
#pragma once

#include "service/fontops/fontoperation.h"
#include "service/vault/fontoperator.h"

#include "foundation/exceptions.h"

#include <memory>
#include <string>
#include <vector>

namespace service {

class TDBRow;
class TDBField;

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(EFontOperatorWorkQueueException, Exception);

// A 32-bit value of a catalogue field; version values are stored as reals and are truncated.
int32_t FieldAsInt32(const TDBField* aField);

// Another font of the same collection file as its item.
class TFontOperatorWorkQueueSubItem {
public:
    TFontOperatorWorkQueueSubItem(int32_t aFontId, std::string aName, int32_t aVersion)
        : fFontId(aFontId), fName(std::move(aName)), fVersion(aVersion) {}
    int32_t fFontId;
    std::string fName;
    int32_t fVersion;
};

using TFontOperatorWorkQueueSubItems = std::vector<std::unique_ptr<TFontOperatorWorkQueueSubItem>>;

class TFontOperatorWorkQueueItem : public foundation::TObjectEx {
public:
    TFontOperatorWorkQueueItem(int32_t aFontId, uint32_t aOperation);
    FOUNDATION_CLASS(TFontOperatorWorkQueueItem, EFontOperatorWorkQueueException);

    // Rows of the font information statements: 0 font id, 1 collection id, 2 font type, 3 Windows
    // type, 4 full name, 5 version, 6 resource id (may be null), 7 available, 8 file path, 9 second
    // file path, 10 loaded-by-this-system mark (may be null).
    void GetDataFromInstallRow(TDBRow* aRow);
    // One row of a collection with several fonts; true when it is the item's own font.
    bool GetDataFromRowTTC(TDBRow* aRow);
    // A registry issue row: id, issue type, collection id, resource id, value name, value data.
    void GetDataFromRegFixRow(TDBRow* aRow);
    // An unreadable file row: resources_error id, file path.
    void GetDataFromResErrorRow(TDBRow* aRow);
    void SetResourceData(const TResourceData& aResourceData) { fResourceData = aResourceData; }
    bool IsType1() const { return fTypeKDX == 5; }
    // A Type 1 font of a .pfm and its program, registered as such; a lone program (Linux's usual
    // form) is registered, like any font of one file, in the Fonts key.
    bool IsType1Pair() const;
    bool Performed(TFontOperationFlags aFlag) const { return (fPerformedFlags & aFlag) != 0; }
    bool ToPerform(TFontOperationFlags aFlag) const { return (fToPerformFlags & aFlag) != 0; }

    std::string fAbsolutePath; // a Type 1 font: PFM and PFB joined by "|"
    int32_t fCollectionId = 0;
    int32_t fFontId = 0;
    int32_t fExtraId = 0;
    int32_t fExtraId2 = 0;
    bool fKDXLoaded = false;
    std::string fFontName;
    std::string fNewRegistryName;
    std::string fNewRegistryPath;
    std::string fOldRegistryName;
    std::string fOldRegistryPath;
    TFontOperatorWorkQueueItem* fParent = nullptr;
    int32_t fResourceId = 0;
    int32_t fStatus = ifsProcessing;
    TFontOperatorWorkQueueSubItems fSubItems;
    int32_t fTypeKDX = 0;
    int32_t fRegIssueType = 0;
    TFontOperationFlags fPerformedFlags = 0;
    TFontOperationFlags fToPerformFlags = 0;
    int32_t fVersion = 0;
    uint32_t fOperation = 0;
    TResourceData fResourceData;
    // Set when the session's answer named this item; a step leaves unnamed items as not done.
    bool fSessionConfirmed = false;
};

// A list of work items; the job's main queue owns them, lists of failed or reported items do not.
class TFontOperatorWorkQueue {
public:
    explicit TFontOperatorWorkQueue(bool aOwnsObjects = true) : fOwnsObjects(aOwnsObjects) {}
    ~TFontOperatorWorkQueue() { Clear(); }
    TFontOperatorWorkQueue(const TFontOperatorWorkQueue&) = delete;
    TFontOperatorWorkQueue& operator=(const TFontOperatorWorkQueue&) = delete;

    // Takes the item when the queue owns its items.
    TFontOperatorWorkQueueItem* Add(TFontOperatorWorkQueueItem* aItem);
    void Clear();
    int Count() const { return int(fItems.size()); }
    TFontOperatorWorkQueueItem* operator[](int aIndex) const { return fItems[size_t(aIndex)]; }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }
    bool OwnsObjects() const { return fOwnsObjects; }

    bool Contains(int32_t aFontId) const;
    bool FindItemByFontId(int32_t aFontId, int aStartIndex, TFontOperatorWorkQueueItem*& aItem) const;
    // Fonts covered: each item without a parent with its sub-items.
    int GetAbsoluteCount() const;
    // The remote font operation list handed to the user session.
    std::string Serialize() const;
    // The feedback grid: font_id, status, font_name, operation.
    std::string SerializeForFeedback() const;

private:
    bool fOwnsObjects;
    std::vector<TFontOperatorWorkQueueItem*> fItems;
};

} // namespace service
