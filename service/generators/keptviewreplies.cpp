/*
 * Holds a short list of finished replies in order of use, the oldest at the front. Find moves a
 * hit to the back, and Keep adds there and trims from the front, so position alone decides what
 * goes first. Both also remove replies whose stamp differs from the one at hand.
 */
#include "service/generators/keptviewreplies.h"

#include <algorithm>

namespace service {

uint64_t TKeptViewReplies::BytesOf(const std::vector<const TKeptViewReply*>& aReplies) {
    std::vector<const TViewGrid*> seen;
    uint64_t bytes = 0;
    for (const TKeptViewReply* reply : aReplies)
        for (const std::shared_ptr<const TViewGrid>& grid : reply->Grids) {
            // Grids are told apart by address, so equal contents in two objects count twice; empty
            // slots count nothing.
            if (!grid || std::find(seen.begin(), seen.end(), grid.get()) != seen.end()) continue;
            seen.push_back(grid.get());
            bytes += grid->HeldBytes();
        }
    return bytes;
}

uint64_t TKeptViewReplies::Bytes() const {
    std::vector<const TKeptViewReply*> replies;
    for (const TEntry& entry : fKept)
        replies.push_back(entry.Reply.get());
    return BytesOf(replies);
}

bool TKeptViewReplies::Holds(const std::string& aQuery) const {
    return std::any_of(fKept.begin(), fKept.end(),
                       [&](const TEntry& aEntry) { return aEntry.Reply->Query == aQuery; });
}

std::shared_ptr<const TKeptViewReply> TKeptViewReplies::Find(const std::string& aQuery, uint64_t aStamp,
                                                             TTime aNow) {
    DropOtherStates(aStamp);
    for (auto it = fKept.begin(); it != fKept.end(); ++it)
        if (it->Reply->Query == aQuery) {
            // Copied before the erase, which destroys the entry and invalidates the iterator;
            // returning at once keeps the loop from using it again.
            TEntry found{it->Reply, aNow};
            fKept.erase(it);
            fKept.push_back(found);
            return found.Reply;
        }
    return nullptr;
}

bool TKeptViewReplies::Keep(std::shared_ptr<const TKeptViewReply> aReply, TTime aUsed) {
    // Leaves at most one reply per query. This happens before the size test, so a reply that is
    // then refused has still displaced its predecessor.
    std::erase_if(fKept, [&](const TEntry& aKept) {
        return aKept.Reply->Stamp != aReply->Stamp || aKept.Reply->Query == aReply->Query;
    });
    if (BytesOf({aReply.get()}) > fMostBytes) return false;
    fKept.push_back({std::move(aReply), aUsed});
    // The newest is last and fits alone, so this stops with it kept.
    while (fKept.size() > kMostReplies || Bytes() > fMostBytes)
        fKept.erase(fKept.begin());
    return true;
}

void TKeptViewReplies::DropOtherStates(uint64_t aStamp) {
    std::erase_if(fKept, [&](const TEntry& aKept) { return aKept.Reply->Stamp != aStamp; });
}

size_t TKeptViewReplies::DropIdle(TTime aNow) {
    // A reply idle for exactly ten minutes stays.
    return std::erase_if(fKept, [&](const TEntry& aKept) { return aNow - aKept.Used > kIdle; });
}

} // namespace service
