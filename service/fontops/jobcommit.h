// The last phase of a font operation: the catalogue's write turn, the rows a load, unload or
// repair changes in it, and once the turn has committed, the stored copies that go and the
// change notices.
#pragma once

#include "service/fontops/initobject.h"
#include "service/fontops/jobcontext.h"

#include <string>
#include <vector>

namespace service {

class TDBQuery;
class TDBResultSet;

class TFontOperatorJobCommit : public TFontOperatorJobPart {
public:
    explicit TFontOperatorJobCommit(TFontOperatorJobContext& aContext) : fContext(aContext) {}
    FOUNDATION_CLASS(TFontOperatorJobCommit);

    // The write turn and its transaction, taken at the first change and committed before each
    // session step and at the end.
    void AcquireDBLock();
    void CommitDBLock();
    bool HaveDBLock() const { return fHaveDBLock; }
    // After the passes, also when one failed: commits what was done, then announces it.
    void Finish();

    // A statement of the catalogue, inside a read turn unless the write turn is held.
    void Select(const std::string& aSQL, TDBResultSet& aResult, const char* aError);
    void RunSQL(const std::string& aSQL, const char* aError);
    void RunStatement(TDBQuery* aQuery, const char* aError);

    void MarkFontActive(TFontOperatorWorkQueueItem* aItem, bool aLoadOnly);
    void MarkFontInactive(TFontOperatorWorkQueueItem* aItem);
    void MarkRegIssueFixed(TFontOperatorWorkQueueItem* aItem);
    void MarkErrResRemoved(TFontOperatorWorkQueueItem* aItem);
    // A font without active rows is neither installed nor loaded.
    void ClearActiveFlags(int32_t aFontId);

    void AddChange(const TFontChange& aChange) { fChangeList.push_back(aChange); }
    // A stored copy that goes once the catalogue no longer names it.
    void AddVaultDelete(int32_t aVaultId) { fVaultDeletes.push_back(aVaultId); }
    // The group change of a delete, move or copy pass, sent after the commit.
    void SetGroupChange(int32_t aSource, int32_t aTarget);

private:
    void UpdateFontStatusInDatabase(int32_t aFontId, int32_t aResourceId, bool aLoadOnly);
    void AddResourceToDB(TFontOperatorWorkQueueItem* aItem, bool aCached);

    TFontOperatorJobContext& fContext;
    std::vector<TFontChange> fChangeList;
    bool fHaveDBLock = false;
    bool fCommitted = false;
    std::vector<int32_t> fVaultDeletes;
    bool fGroupChange = false;
    int32_t fGroupChangeSource = 0;
    int32_t fGroupChangeTarget = 0;
};

} // namespace service
