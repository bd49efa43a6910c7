// The view replies kept for later opens, held to a bound on their bytes together and let go once
// unused for a while, so that a service that once answered a few large views goes back to its
// steady memory.
#pragma once

#include "service/generators/viewgeneratorrequest.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace service {

// The three grids a view's statement answered with, as read from the catalogue in the state
// Stamp names (TSQLite3Connection::ChangeStamp).
struct TKeptViewReply {
    std::string Name;
    std::string Query;
    uint64_t Stamp = 0;
    std::shared_ptr<const TViewGrid> Grids[3];
};

class TKeptViewReplies {
public:
    using TTime = std::chrono::steady_clock::time_point;
    // Enough for the largest reply sent whole to a client that takes parts (about 390 bytes a
    // row, TViewGeneratorJob::kStreamFromRows rows): a larger one is never whole in the service.
    static constexpr uint64_t kMostBytes = uint64_t(96) << 20;
    static constexpr size_t kMostReplies = 4;
    // A reply not asked for this long is let go.
    static constexpr std::chrono::minutes kIdle{10};

    explicit TKeptViewReplies(uint64_t aMostBytes = kMostBytes) : fMostBytes(aMostBytes) {}

    // The reply kept for aQuery read at aStamp, or null; a reply found counts as used at aNow.
    // Replies of another state are let go: the catalogue has moved on from them.
    std::shared_ptr<const TKeptViewReply> Find(const std::string& aQuery, uint64_t aStamp, TTime aNow);
    // Keeps aReply as last used at aUsed, letting go of the least recently used ones while all of
    // them together would hold more than the bound. False, keeping nothing, when aReply alone holds
    // more than the bound.
    bool Keep(std::shared_ptr<const TKeptViewReply> aReply, TTime aUsed);
    // Lets go of the replies read in any state but aStamp.
    void DropOtherStates(uint64_t aStamp);
    // Lets go of the replies last used longer than kIdle before aNow; returns how many went.
    size_t DropIdle(TTime aNow);

    // The bytes all kept replies hold, a grid shared by several counted once.
    uint64_t Bytes() const;
    size_t Count() const { return fKept.size(); }
    bool Holds(const std::string& aQuery) const;
    // The bytes aReplies' grids hold, a grid shared by several counted once.
    static uint64_t BytesOf(const std::vector<const TKeptViewReply*>& aReplies);

private:
    struct TEntry {
        std::shared_ptr<const TKeptViewReply> Reply;
        TTime Used;
    };
    uint64_t fMostBytes;
    std::vector<TEntry> fKept; // the least recently used first
};

} // namespace service
