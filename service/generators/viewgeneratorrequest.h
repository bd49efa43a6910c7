// One view request and its answer: up to three result sets filled by a job, the outcome, an abort
// flag and the callback that Done hands the request to.
#pragma once

#include "service/db/db.h"
#include "service/protocol/managedresource.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EViewGeneratorRequestException, Exception);

class TViewGeneratorRequest;

// A result set already in its wire form: Bytes, then the rows of any later parts read beside it,
// each tail from its From-th byte on. The parts are joined only into the reply: a reader of the
// whole grid takes Joined() or CopyTo, never Bytes alone.
struct TViewGridTail {
    std::string Bytes;
    size_t From = 0;
};
struct TViewGrid {
    bool Present = false;
    std::string Bytes;
    std::vector<TViewGridTail> Tails;
    int RowCount = 0;
    // A grid kept for later replies, shared by them in place of Bytes and Tails.
    std::shared_ptr<const TViewGrid> Kept;

    size_t Size() const {
        if (Kept) return Kept->Size();
        size_t size = Bytes.size();
        for (const TViewGridTail& tail : Tails)
            size += tail.Bytes.size() - tail.From;
        return size;
    }
    // The memory its bytes take: all that was written, the parts' heads too. The unwritten rest of
    // a large string's capacity is never touched, so it takes no memory.
    size_t HeldBytes() const {
        if (Kept) return Kept->HeldBytes();
        size_t held = Bytes.size();
        for (const TViewGridTail& tail : Tails)
            held += tail.Bytes.size();
        return held;
    }
    // Writes the whole grid at aOut (Size() bytes); returns the end.
    uint8_t* CopyTo(uint8_t* aOut) const {
        std::vector<std::pair<const char*, size_t>> pieces;
        Pieces(pieces);
        for (const auto& [data, size] : pieces) {
            std::memcpy(aOut, data, size);
            aOut += size;
        }
        return aOut;
    }
    // The pieces of the whole grid, in order, appended to aPieces.
    void Pieces(std::vector<std::pair<const char*, size_t>>& aPieces) const {
        if (Kept) return Kept->Pieces(aPieces);
        aPieces.emplace_back(Bytes.data(), Bytes.size());
        for (const TViewGridTail& tail : Tails)
            aPieces.emplace_back(tail.Bytes.data() + tail.From, tail.Bytes.size() - tail.From);
    }
    std::string Joined() const {
        std::string out(Size(), '\0');
        CopyTo(reinterpret_cast<uint8_t*>(out.data()));
        return out;
    }
    // This grid as one that others can share; the grid itself then refers to it.
    std::shared_ptr<const TViewGrid> Keep() {
        if (!Kept) {
            auto kept = std::make_shared<TViewGrid>(std::move(*this));
            *this = {};
            Present = kept->Present;
            RowCount = kept->RowCount;
            Kept = std::move(kept);
        }
        return Kept;
    }
    // A grid answering with aKept's bytes.
    static TViewGrid Sharing(std::shared_ptr<const TViewGrid> aKept) {
        TViewGrid grid;
        grid.Present = aKept->Present;
        grid.RowCount = aKept->RowCount;
        grid.Kept = std::move(aKept);
        return grid;
    }
};

using TViewGeneratorRequestReady = std::function<void(TViewGeneratorRequest* aRequest)>;
// Hands on one part of a reply sent in parts: the font sets' rows of one stretch of the view, in
// order (aFirst: the first one, its grids with their heads; a later one's rows only). Returns
// once the part may be let go, which may wait for the reader to take earlier parts.
using TViewPartSink = std::function<void(const TViewGrid& aStatic, const TViewGrid& aDynamic, bool aFirst)>;
// The other way to hand on parts: a part made ready to go by the reader that read it, before its
// turn and beside the other readers' parts (a copy of its bytes, say); the step it returns is then
// taken in the parts' order, as a sink is called (aFirst as there).
using TViewPartSend = std::function<void(bool aFirst)>;
using TViewPartMaker = std::function<TViewPartSend(const TViewGrid& aStatic, const TViewGrid& aDynamic)>;

class TViewGeneratorRequest : public TManagedResource {
public:
    explicit TViewGeneratorRequest(TViewGeneratorRequestReady aCallBack = {})
        : fCallBack(std::move(aCallBack)) {}
    FOUNDATION_CLASS(TViewGeneratorRequest, EViewGeneratorRequestException);

    // Raises when both font sets are present with different row counts; else marks the request
    // processed and calls the callback.
    virtual void Done();

    std::unique_ptr<TDBResultSet>& StaticSet() { return fStaticSet; }
    std::unique_ptr<TDBResultSet>& DynamicSet() { return fDynamicSet; }
    std::unique_ptr<TDBResultSet>& TagSet() { return fTagSet; }
    // When set, a job may answer with a grid in place of a set (and leaves that set empty), for
    // a caller that only sends the sets on.
    void SetWantGrids(bool aWant) { fWantGrids = aWant; }
    bool WantGrids() const { return fWantGrids; }
    TViewGrid& StaticGrid() { return fStaticGrid; }
    TViewGrid& DynamicGrid() { return fDynamicGrid; }
    TViewGrid& TagGrid() { return fTagGrid; }
    // When set, a large view's font sets may go out in parts through aSink while they are read,
    // so that the whole reply is never held; the grids then hold the row counts alone and
    // SentInParts tells the reply to end the run of parts.
    void SetPartSink(TViewPartSink aSink) { fPartSink = std::move(aSink); }
    const TViewPartSink& PartSink() const { return fPartSink; }
    // In place of a sink: parts made by their readers, then sent in order.
    void SetPartMaker(TViewPartMaker aMaker) { fPartMaker = std::move(aMaker); }
    const TViewPartMaker& PartMaker() const { return fPartMaker; }
    bool SentInParts() const { return fSentInParts; }
    void SetSentInParts(bool aSent) { fSentInParts = aSent; }
    // The static set's rows, whichever form it came in; -1 when there is none.
    int StaticRowCount() const;
    int DynamicRowCount() const;
    bool Result() const { return fResult; }
    void SetResult(bool aResult) { fResult = aResult; }
    bool Processed() const { return fProcessed; }
    bool Aborted() const { return fAborted.load(); }
    void SetAborted(bool aAborted) { fAborted.store(aAborted); }
    int32_t ViewId() const { return fViewId; }
    void SetViewId(int32_t aViewId) { fViewId = aViewId; }
    // The connection that asked, whose view ids grow with every request it sends; 0 when the
    // request comes from inside the service.
    uint32_t ClientId() const { return fClientId; }
    void SetClientId(uint32_t aClientId) { fClientId = aClientId; }
    // What the request asks for, the same for every request whose answer would be the same; a
    // newer request of the same client with the same key makes this one's answer needless. Empty
    // for a request that is never overtaken (one that changes the views).
    const std::string& OvertakeKey() const { return fOvertakeKey; }
    void SetOvertakeKey(std::string aKey) { fOvertakeKey = std::move(aKey); }
    void SetCallBack(TViewGeneratorRequestReady aCallBack) { fCallBack = std::move(aCallBack); }
    // Called by a job that ends without Done (a failed compile or job), so that whoever waits
    // for the answer can let the request go at once.
    void SetOnDropped(TViewGeneratorRequestReady aOnDropped) { fOnDropped = std::move(aOnDropped); }
    void Dropped() {
        if (fOnDropped) fOnDropped(this);
    }

protected:
    ~TViewGeneratorRequest() override = default;

private:
    std::unique_ptr<TDBResultSet> fStaticSet, fDynamicSet, fTagSet;
    TViewGrid fStaticGrid, fDynamicGrid, fTagGrid;
    bool fWantGrids = false;
    TViewPartSink fPartSink;
    TViewPartMaker fPartMaker;
    bool fSentInParts = false;
    bool fResult = false;
    bool fProcessed = false;
    std::atomic<bool> fAborted{false};
    int32_t fViewId = 0;
    uint32_t fClientId = 0;
    std::string fOvertakeKey;
    TViewGeneratorRequestReady fCallBack;
    TViewGeneratorRequestReady fOnDropped;
};

} // namespace service
