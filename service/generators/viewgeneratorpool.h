// The view generator's pool of four workers. Jobs are inserted in front and taken from the back,
// so they start in the order asked for; a job taken while a newer request of the same client for
// the same answer still waits is marked aborted, so that under load a client is answered only its
// latest wish. Requests of other clients never overtake it: every one of them is answered. "Asked
// for" is the order a client sent its requests in: the router may hand them over in another.
#pragma once

#include "foundation/threadpool.h"
#include "service/generators/keptviewreplies.h"
#include "service/generators/viewgeneratorjobdata.h"
#include "service/generators/viewgeneratorrequest.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace service {

class TCorvaneInstance;

class TViewGeneratorPool : public foundation::TThreadPool {
public:
    static constexpr uint32_t kPoolSize = 4;

    // When the views database cannot be used the service enters its fatal state with the check's
    // message; the pool is still created, without job data.
    explicit TViewGeneratorPool(TCorvaneInstance& aService);
    FOUNDATION_CLASS(TViewGeneratorPool);

    bool JobCanStart(foundation::TPoolJob& aJob) override;
    // In front, but behind the queued requests that the same client sent after this one.
    void InsertJob(std::unique_ptr<foundation::TPoolJob> aJob) override;
    void SetAutoStart(bool aAutoStart) { fAutoStart = aAutoStart; }
    // Null when the views database could not be used.
    TViewGeneratorJobData* JobData(uint32_t aWorkerId);

    // The reply kept for aQuery read at aStamp, or null.
    std::shared_ptr<const TKeptViewReply> KeptReply(const std::string& aQuery, uint64_t aStamp);
    // Keeps aReply for later opens of its statement; aAsked is false for a read in the background,
    // which leaves the time the view was last asked for as it was. Replies of another catalogue
    // state are let go: the catalogue has moved on from them.
    void KeepReply(std::shared_ptr<const TKeptViewReply> aReply, bool aAsked = true);
    // How many opens a kept reply answered.
    uint64_t KeptReplyHits() const { return fKeptHits.load(); }
    // The view whose reply was kept or answered last: its name, the catalogue state it was read in
    // and when it was last asked for. False when there is none.
    bool LastKeptView(std::string& aName, uint64_t& aStamp, std::chrono::steady_clock::time_point& aUsed);
    // Forgets the last kept view when it is still aName (a view that is gone).
    void ForgetLastKeptView(const std::string& aName);
    // Lets go of the replies read in any state but aStamp.
    void DropRepliesBefore(uint64_t aStamp);
    // Lets go of the replies not asked for in TKeptViewReplies::kIdle.
    void DropIdleReplies();
    // The bytes and number of the kept replies.
    uint64_t KeptBytes();
    size_t KeptCount();
    // The clock the kept replies' use is timed by, and how far it runs ahead of the steady clock.
    std::chrono::steady_clock::time_point Now() const {
        return std::chrono::steady_clock::now() + std::chrono::nanoseconds(fClockAhead.load());
    }
    void SetClockAhead(std::chrono::nanoseconds aAhead) { fClockAhead = aAhead.count(); }
    // Reads of a reply that may be kept, under way: one in the background waits while an open reads.
    void ReadStarted() { ++fReading; }
    void ReadEnded() { --fReading; }
    bool Reading() const { return fReading.load() > 0; }

    // What view aViewId's table was last built from: its statement over the catalogue at schema
    // version aSchema. A table built from another statement is never taken for a fresh one. What
    // each table was built from is kept in the views database too (RecordTables, in the
    // transaction that changes the tables), so a service started again reads a table built
    // before as it stands while it still holds its statement's rows.
    struct TBuiltTable {
        std::string Query;
        int64_t Schema = 0;
    };
    void TableBuilt(int aViewId, const std::string& aQuery, int64_t aSchema);
    // Forgets what view aViewId's own table and the one beside it were built from.
    void TablesGone(int aViewId);
    // What the table (or the one beside it) was built from, when known.
    std::optional<TBuiltTable> Built(int aViewId, bool aBeside = false);
    // Writes on aConn, in the caller's transaction, that view aViewId's tables stand as aOwn and
    // aBeside say (none: not known). False when it could not be written; true without writing
    // when the views database keeps no such record.
    bool RecordTables(TDBConnection& aConn, int aViewId, const std::optional<TBuiltTable>& aOwn,
                      const std::optional<TBuiltTable>& aBeside);
    bool TableBuiltFrom(int aViewId, const std::string& aQuery, int64_t aSchema, bool aBeside = false);
    // aBeside asks of the table of the view's previous statement kept beside its own. The statement
    // the view's table was built from (empty when none is known), the view's table then kept as
    // that one, the two tables swapped, and the kept one gone.
    std::string BuiltQuery(int aViewId, bool aBeside = false);
    void TableKeptBeside(int aViewId);
    void TablesSwapped(int aViewId);
    void TableBesideGone(int aViewId);

private:
    // The view ids of the queued requests that can be overtaken, by client and key.
    using TQueuedKey = std::pair<uint32_t, std::string>;
    std::mutex fQueuedLock;
    std::map<TQueuedKey, std::multiset<int32_t>> fQueued;

    // Reads the record of the tables built before this service started, making its table first.
    void ReadBuiltTables(TDBConnection& aConn);
    std::mutex fBuiltLock;
    std::map<int, TBuiltTable> fBuilt, fBeside;
    bool fRecording = false;
    std::unique_ptr<TViewGeneratorJobDataList> fJobData;
    std::atomic<int64_t> fClockAhead{0};
    std::mutex fKeptLock;
    TKeptViewReplies fKept;
    std::atomic<uint64_t> fKeptHits{0};
    std::atomic<int> fReading{0};
    std::string fLastName;
    uint64_t fLastStamp = 0;
    std::chrono::steady_clock::time_point fLastUsed;
};

} // namespace service
