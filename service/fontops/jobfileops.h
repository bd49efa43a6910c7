// The passes of a font operation that change where a collection's files are and whether the
// catalogue keeps it: ignore, delete, move and copy.
#pragma once

#include "service/fontops/jobpass.h"

#include <memory>
#include <string>

namespace service {

class TFontOperatorFileOps : public TFontOperatorJobPass {
public:
    TFontOperatorFileOps(TFontOperatorJobContext& aContext, TFontOperatorJobCommit& aCommit,
                         TFontOperatorSessionStep& aSession);
    FOUNDATION_CLASS(TFontOperatorFileOps);

    void DeletePass();
    void MoveCopyPass();

private:
    bool CanFontDelete(TFontOperatorWorkQueueItem* aItem, bool aRecursive);
    bool CanFontMove(TFontOperatorWorkQueueItem* aItem, bool aRecursive);
    bool ResourceInGroup(int32_t aGroup, int32_t aCollection, int32_t aResource, bool aRecursive);
    void DeleteFont(TFontOperatorWorkQueueItem* aItem);
    void ForgetGroupFile(TFontOperatorWorkQueueItem* aItem, int32_t aGroup, int32_t aFolder);
    void MarkFontDeleted(TFontOperatorWorkQueueItem* aItem);
    void MarkFontIgnored(TFontOperatorWorkQueueItem* aItem);
    void DeleteCollectionFromDB(TFontOperatorWorkQueueItem* aItem);
    // The font leaves its groups and tags and is announced as unavailable.
    void LeaveGroupsAndTags(int32_t aFontId);
    void DeleteFontRows(int32_t aFontId);
    void MoveFont(TFontOperatorWorkQueueItem* aItem);
    void CopyFont(TFontOperatorWorkQueueItem* aItem);
    bool SaveCopy(TFontOperatorWorkQueueItem* aItem, std::string& aPath1, std::string& aPath2);
    // Adds the .afm beside a lone Type 1 program to its copy: written at once beside a saved copy,
    // or as the second file the session writes. True when the copy carries it.
    bool AddMetrics(TFontOperatorWorkQueueItem* aItem, TResourceData& aData);
    bool AddCopiedResource(TFontOperatorWorkQueueItem* aItem, const std::string& aPath1,
                           const std::string& aPath2, int64_t aCreated1, int64_t aCreated2);
    void AddRemoteDelete(TFontOperatorWorkQueueItem* aItem, const std::string& aPath);
    void RunRemoteDeletes();

    // Remote-delete items of the current pass, handed to the session at its end.
    std::unique_ptr<TFontOperatorWorkQueue> fRemoteDeletes;
};

} // namespace service
