/*
 * Sends view requests to the service and matches each VRDY reply to its waiting callback by
 * request id. A request is queued in fRequests before its packet is sent, and RecvCommand takes it
 * out again when the reply is complete. A reply comes whole or in parts; TakePart collects parts
 * in fPartials, and either joins them into grids or lets HandParts pass them in order to the part
 * reader. fPartialsLock guards the partials, the ended ids and the reader, and is released before
 * the reader or a callback runs. One reply may also answer older requests with the same key.
 */
#include "clientlib/viewgenerator.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace clientlib {

using service::MakeTag;
using service::TVQKDXCommand;

// Acts on ieInitialize alone, tying the node's factory to its GUID; other events pass without
// effect.
void ViewGeneratorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneViewGeneratorNode>,
                                            kViewGeneratorGuid);
}

namespace {
// Parts waiting for the reader that are acknowledged on arrival (each about 2 MB at a million rows).
constexpr size_t kPartsAcknowledgedWaiting = 4;

// A null pointer becomes an empty string, since constructing a std::u16string from null is
// undefined.
std::u16string Text(const char16_t* aText) {
    return aText ? std::u16string(aText) : std::u16string();
}
} // namespace

TGlyphraneViewGeneratorNode::TGlyphraneViewGeneratorNode(service::TVQKDXCommandRouter* aRouter)
    : TFeatureNode(std::string("ViewGenerator"), MakeTag("VGEN"), aRouter) {}

TGlyphraneViewGeneratorNode::~TGlyphraneViewGeneratorNode() {
    fRequests.Clear();
}

// Ids start at 1 because the counter is incremented first, which lets FixedRequest use 0 for "not
// queued yet". The counter is atomic, so concurrent callers get different ids.
int32_t TGlyphraneViewGeneratorNode::Queue(std::u16string aName, TViewGeneratorReadyCallback aCallback,
                                           void* aUserData, std::string aKey) {
    const int32_t id = ++fViewCounter;
    fRequests.Add(std::make_unique<TViewGeneratorRequest>(TViewGeneratorRequest{
        id, std::move(aName), service::TickCount(), aCallback, aUserData, std::move(aKey)}));
    return id;
}

// Starts at byte 4 because the first four bytes hold the request id, which differs between
// otherwise equal requests. aEnd is an offset into the payload, not a length, and is clamped to
// the packet's size.
std::string TGlyphraneViewGeneratorNode::Key(service::TVQKDXCommandSignature aTag,
                                             const TVQKDXCommand& aPacket, uint32_t aEnd) {
    const uint32_t end = std::min(aEnd, aPacket.DataSize());
    std::string key = service::TagToString(aTag);
    // With an end of 4 or less the key is the tag alone; without the test the unsigned subtraction
    // would wrap.
    if (end > 4) key.append(reinterpret_cast<const char*>(aPacket.Data()) + 4, end - 4);
    return key;
}

// Writes the payload, derives the key from it, queues the request and only then stamps the id and
// sends. The result is the id that the reply will carry, or kRequestRefused, in which case no
// request stays queued.
int32_t TGlyphraneViewGeneratorNode::FixedRequest(service::TVQKDXCommandSignature aTag,
                                                  TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                  service::TViewRequest aRequest,
                                                  service::TViewRequestParams aParams) {
    if (aRequest.Name.size() > kViewNameMaxChars) {
        LogError("Refused a view name of %d characters", {int(aRequest.Name.size())});
        return kRequestRefused;
    }
    int32_t id = 0;
    try {
        // The reference owns the packet until Detach hands it to SendPacket, so an exception while
        // writing or queueing releases it.
        service::TManagedRef<TVQKDXCommand> packet =
            service::TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(kViewPayloadSize));
        aRequest.RequestId = 0;
        service::WriteViewRequest(aRequest, aParams, packet->Data());
        // Deleting and renaming change the views: the service answers each of them.
        const bool changes = aTag == MakeTag("VDEL") || aTag == MakeTag("VREN");
        // Queued before sending, because the reply may arrive before SendPacket returns and must
        // find its request. The empty key of VDEL and VREN keeps them out of the shared answers in
        // RecvCommand.
        id = Queue(aRequest.Name, aCallback, aUserData,
                   changes ? std::string() : Key(aTag, *packet, kViewPayloadSize));
        std::memcpy(packet->Data(), &id, 4);
        SendPacket(aTag, packet.Detach());
        return id;
    } catch (const std::exception& e) {
        // An id of 0 means the exception came before the request was queued. Otherwise it is taken
        // out again, so a refused request leaves no entry behind.
        if (id != 0) fRequests.Extract(id);
        LogError("View request failed: %s", {std::string(e.what())});
        return kRequestRefused;
    }
}

// The payload is the id at 0, the source length n in UTF-16 units at 4, the source at 8 and the
// flag byte after it. For the source "ab", n is 2, the packet has 14 bytes, the source fills 8 to
// 11 and the flag is at 12. The name is kept in the queued request and isn't sent.
int32_t TGlyphraneViewGeneratorNode::CompileView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                 const char16_t* aName, const char16_t* aSource) {
    try {
        const std::u16string source = Text(aSource);
        const uint32_t n = uint32_t(source.size());
        TVQKDXCommand* packet = TVQKDXCommand::Create(10 + 2 * n);
        std::memcpy(packet->Data() + 4, &n, 4);
        std::memcpy(packet->Data() + 8, source.data(), 2 * size_t(n));
        // The byte after the source: a large reply may come in parts.
        packet->Data()[8 + 2 * size_t(n)] = service::TViewRequest::kInPartsFlag;
        // The key ends at 8 + 2n, just before the flag byte, so it covers the length and the
        // source. Two compiles of the same source have equal keys even under different names.
        const int32_t id = Queue(Text(aName), aCallback, aUserData, Key(MakeTag("VCMP"), *packet, 8 + 2 * n));
        std::memcpy(packet->Data(), &id, 4);
        SendPacket(MakeTag("VCMP"), packet);
        LogString("Requested compile view. RequestId: %d", {id});
        return id;
    } catch (const std::exception& e) {
        LogError("Compile request failed: %s", {std::string(e.what())});
        return kRequestRefused;
    }
}

int32_t TGlyphraneViewGeneratorNode::DeleteView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                const char16_t* aName) {
    return FixedRequest(MakeTag("VDEL"), aCallback, aUserData, {.Name = Text(aName)});
}

int32_t TGlyphraneViewGeneratorNode::RequestActiveView(TViewGeneratorReadyCallback aCallback,
                                                       void* aUserData) {
    return FixedRequest(MakeTag("ACTI"), aCallback, aUserData, {.Name = u"%active%"});
}

int32_t TGlyphraneViewGeneratorNode::RequestGroupView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                      int32_t aGroupId, bool aRecursive) {
    // The cast keeps the bits of the signed id: -1 goes out as 0xFFFFFFFF.
    return FixedRequest(MakeTag("VGRP"), aCallback, aUserData,
                        {.Name = u"%group%", .GroupId = uint32_t(aGroupId), .Recursive = aRecursive},
                        service::TViewRequestParams::Group);
}

int32_t TGlyphraneViewGeneratorNode::RequestNamedView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                      const char16_t* aName) {
    // A large view may come in parts: the service then never holds its whole reply.
    return FixedRequest(MakeTag("VNAM"), aCallback, aUserData, {.Name = Text(aName), .InParts = true});
}

int32_t TGlyphraneViewGeneratorNode::RequestViewList(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                     uint8_t aSection) {
    return FixedRequest(MakeTag("VLST"), aCallback, aUserData, {.Name = u"%viewlist%", .Section = aSection},
                        service::TViewRequestParams::Section);
}

int32_t TGlyphraneViewGeneratorNode::RequestViewSource(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                       const char16_t* aName) {
    return FixedRequest(MakeTag("VSRC"), aCallback, aUserData, {.Name = Text(aName)});
}

int32_t TGlyphraneViewGeneratorNode::RequestResErrorView(TViewGeneratorReadyCallback aCallback,
                                                         void* aUserData) {
    return FixedRequest(MakeTag("VRER"), aCallback, aUserData, {.Name = u"%reserror%"});
}

int32_t TGlyphraneViewGeneratorNode::RenameView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                const char16_t* aOldName, const char16_t* aNewName) {
    // Both names share the one name field, split by a newline, so the limit in FixedRequest
    // applies to their sum plus one: names of 5 and 7 characters take 13.
    return FixedRequest(MakeTag("VREN"), aCallback, aUserData,
                        {.Name = Text(aOldName) + u'\n' + Text(aNewName)});
}

// The payload has the id and three block sizes in its first 16 bytes, then the static, dynamic and
// tags blocks back to back, and for a reply in parts a trailer after them.
void TGlyphraneViewGeneratorNode::RecvCommand(TVQKDXCommand* aCommand) {
    if (aCommand->CommandSig() != MakeTag("VRDY")) return UnknownCommand(aCommand);
    TReplyReader reader(*aCommand);
    uint32_t id = 0, size1 = 0, size2 = 0, size3 = 0;
    const uint8_t* blocks = nullptr;
    // The sum is made in 64 bits. In 32 bits, sizes of 0xFFFFFFFF and 1 would add up to 0 and pass
    // the check.
    if (!reader.U32(0, id) || !reader.U32(4, size1) || !reader.U32(8, size2) || !reader.U32(12, size3) ||
        !reader.Block(16, uint64_t(size1) + size2 + size3, blocks)) {
        // The id may be readable although the blocks don't fit; its request then stops counting as
        // pending.
        if (reader.U32(0, id)) fRequests.Extract(int32_t(id));
        return LogError("Dropped a view reply whose blocks do not fit its payload");
    }
    // Owns the joined blocks of a reply in parts. The block pointers below are redirected into it,
    // so it must live until the last Deliver.
    TPartial whole;
    // With sizes 10 and 20 the blocks begin at payload offsets 16, 26 and 46.
    const uint8_t *staticBlock = blocks, *dynamicBlock = blocks + size1, *tagsBlock = blocks + size1 + size2;
    service::TViewPartTrailer trailer;
    const size_t end = 16 + size_t(size1) + size2 + size3;
    if (service::ReadViewPartTrailer(aCommand->Data(), aCommand->DataSize(), end, trailer)) {
        // False means there is nothing to deliver yet, or that the part was dropped; the request
        // stays queued either way.
        if (!TakePart(int32_t(id), trailer, blocks, size1, size2, size3, whole)) return;
        staticBlock = reinterpret_cast<const uint8_t*>(whole.Static.data());
        dynamicBlock = reinterpret_cast<const uint8_t*>(whole.Dynamic.data());
        tagsBlock = reinterpret_cast<const uint8_t*>(whole.Tags.data());
        size1 = uint32_t(whole.Static.size());
        size2 = uint32_t(whole.Dynamic.size());
        size3 = uint32_t(whole.Tags.size());
    } else {
        // A whole reply stands for any parts of the same request before it: what the reader holds
        // of them goes, after the part it may be reading.
        bool drop = false;
        {
            std::lock_guard<std::mutex> guard(fPartialsLock);
            if (auto held = fPartials.find(int32_t(id)); held != fPartials.end()) {
                // Another thread is inside HandParts and holds a reference to this entry, so it
                // can't be erased here. The flags leave the drop and the erasing to that thread.
                if (held->second.Reading) {
                    held->second.Superseded = true;
                    held->second.DropDue = held->second.DropDue || held->second.Handed;
                    held->second.Early.clear();
                } else {
                    // Only remembered here: CallReader locks fPartialsLock itself and would
                    // deadlock inside this block.
                    drop = held->second.Handed || held->second.DropDue;
                    fPartials.erase(held);
                }
                // From here on TakePart turns away late parts of this id.
                PartsEnded(int32_t(id));
            }
        }
        if (drop) CallReader(int32_t(id), vpeDrop, 0);
    }
    // Taking the request out claims it, so a second reply with the same id finds none and ends at
    // the next line.
    std::unique_ptr<TViewGeneratorRequest> request = fRequests.Extract(int32_t(id));
    if (!request) return LogString("Errm... got a view while not requesting one ?! - Removed from queue ?");
    // The service answers a client's run of equal requests with the newest one only: the older
    // ones of the run are answered with it, or their callers would wait for ever.
    std::vector<std::unique_ptr<TViewGeneratorRequest>> overtaken;
    // If requests 5, 6, 7 and 8 share a key and the reply is for 7, then 5 and 6 are taken out and
    // answered with it, while 8 goes on waiting for its own.
    if (!request->fKey.empty())
        overtaken = fRequests.ExtractIf([&](const TViewGeneratorRequest& aOlder) {
            return aOlder.fRequestId < request->fRequestId && aOlder.fKey == request->fKey;
        });
    for (const auto& older : overtaken) {
        // The rows were handed over under the newest id, so the reader is told which one to take
        // them from: for older request 5 answered by 7, the event carries 5 with aFrom 7. It must
        // come before that request's callback.
        if (whole.ByReader) CallReader(older->fRequestId, vpeWhole, uint32_t(request->fRequestId));
        Deliver(*older, staticBlock, dynamicBlock, tagsBlock, size1, size2, size3);
    }
    if (whole.ByReader) CallReader(request->fRequestId, vpeWhole, uint32_t(request->fRequestId));
    Deliver(*request, staticBlock, dynamicBlock, tagsBlock, size1, size2, size3);
}

// The function and its data change together under the lock, so CallReader can't pair one reader
// with the other's data. A call in progress keeps the pair it copied.
bool TGlyphraneViewGeneratorNode::SetPartReader(TViewPartReader aReader, void* aUserData) {
    std::lock_guard<std::mutex> guard(fPartialsLock);
    fPartReader = aReader;
    fPartReaderData = aUserData;
    return true;
}

// Call it without fPartialsLock, which isn't recursive. The meaning of aFrom depends on the event:
// the part's index for vpeRows, the id the rows came under for vpeWhole, and 0 for vpeDrop.
void TGlyphraneViewGeneratorNode::CallReader(int32_t aRequestId, TViewPartEvent aEvent, uint32_t aFrom,
                                             const uint8_t* aStatic, uint32_t aStaticSize,
                                             const uint8_t* aDynamic, uint32_t aDynamicSize, uint32_t aRows) {
    TViewPartReader reader;
    void* data;
    {
        std::lock_guard<std::mutex> guard(fPartialsLock);
        reader = fPartReader;
        data = fPartReaderData;
    }
    if (!reader) return;
    // Exceptions must stop here. One escaping through HandParts would leave Reading set, and later
    // parts would wait for a turn that nobody gives up.
    try {
        reader(data, uint32_t(aRequestId), aEvent, aFrom, aStatic, aStaticSize, aDynamic, aDynamicSize,
               aRows);
    } catch (const std::exception& e) {
        LogError("The view part reader raised exception! \"%s\"", {std::string(e.what())});
    } catch (...) {
        LogError("The view part reader raised exception! \"%s\"", {std::string("unknown")});
    }
}

void TGlyphraneViewGeneratorNode::AcknowledgePart(int32_t aRequestId,
                                                  const service::TViewPartTrailer& aTrailer) {
    // Also runs from the destructor of TAckOnLeaving, where an escaping exception would end the
    // process.
    try {
        TVQKDXCommand* packet = TVQKDXCommand::Create(service::kViewPartAckSize);
        service::WriteViewPartAck({aRequestId, aTrailer.Run, aTrailer.Index}, packet->Data());
        SendPacket(MakeTag("VACK"), packet);
    } catch (const std::exception& e) {
        LogError("View part acknowledgement failed: %s", {std::string(e.what())});
    }
}

// Called once for each arriving part, possibly on several threads. Without a reader the rows are
// appended to the grids here; with one, a single thread at a time takes the turn and the others
// only leave their part in Early. True is returned to the one thread that completes the reply.
bool TGlyphraneViewGeneratorNode::TakePart(int32_t aRequestId, const service::TViewPartTrailer& aTrailer,
                                           const uint8_t* aBlocks, uint32_t aSize1, uint32_t aSize2,
                                           uint32_t aSize3, TPartial& aWhole) {
    // The service sends the next parts once it hears that this one came, or, where it waits for
    // the reader's turn, once the reader has read it. Sent on the way out, outside the lock.
    struct TAckOnLeaving {
        TGlyphraneViewGeneratorNode& Node;
        int32_t RequestId;
        const service::TViewPartTrailer& Trailer;
        bool Due;
        // The lock below lives in an inner block, so it is released before this runs on each way
        // out. Parts that are turned away are acknowledged too, unless Due was cleared.
        ~TAckOnLeaving() {
            if (Due) Node.AcknowledgePart(RequestId, Trailer);
        }
    } ack{*this, aRequestId, aTrailer, !(aTrailer.Flags & (service::vpfLast | service::vpfAbandoned))};
    // A part that comes after its reply was answered (of a run started over, say) is not held.
    bool pending = false;
    // Used only to look through the list: the predicate returns false for each request, so none is
    // taken out.
    fRequests.ExtractIf([&](const TViewGeneratorRequest& aRequest) {
        pending = pending || aRequest.fRequestId == aRequestId;
        return false;
    });
    if (!pending) return false;
    const char* blocks = reinterpret_cast<const char*>(aBlocks);
    TPartial partial;
    {
        // A unique_lock because HandParts has to release and retake it around the reader's calls.
        std::unique_lock<std::mutex> lock(fPartialsLock);
        // The request may still be queued for a moment after its parts ended, so the check for a
        // pending request isn't enough.
        if (fPartsEnded.count(aRequestId)) return false;
        auto [it, added] = fPartials.try_emplace(aRequestId);
        TPartial& held = it->second;
        // A run started over or abandoned: the rows the reader holds go before anything else it is
        // handed, by the thread whose turn it is.
        auto startOver = [&](bool aAbandoned) {
            // Saved before the reset wipes them. Reading belongs to a thread that may be in
            // HandParts now, and rows already handed over still have to be dropped.
            const bool reading = held.Reading, drop = held.Handed || held.DropDue;
            held = {};
            held.Run = aTrailer.Run;
            held.Abandoned = aAbandoned;
            held.Reading = reading;
            held.DropDue = drop;
        };
        // A higher run replaces everything held. If run 2 arrives over parts 0 and 1 of run 1,
        // counting begins again at part 0.
        if (added || aTrailer.Run > held.Run) startOver(false);
        // Late parts of an earlier run end here, as do further parts of an abandoned run; only a
        // higher run revives the entry.
        if (aTrailer.Run < held.Run || held.Abandoned) return false;
        const bool reader = fPartReader != nullptr;
        if (aTrailer.Flags & service::vpfAbandoned) {
            startOver(true);
            LogError("The service abandoned a view reply in parts");
            // If another thread has the turn, it finds DropDue by itself. Otherwise this thread
            // takes the turn just to have the rows dropped, with UINT32_MAX saying that it brings
            // no part.
            if (reader && held.DropDue && !held.Reading) {
                held.Reading = true;
                HandParts(aRequestId, lock, it, nullptr, 0, nullptr, 0, 0, 0, UINT32_MAX, partial);
            }
            return false;
        }
        // Appended in their order: the first part's grids with their heads, the later ones' rows.
        auto append = [&held](const char* aStatic, size_t aStaticSize, const char* aDynamic,
                              size_t aDynamicSize, uint32_t aRows) {
            // A failed append doesn't stop the counting, so the reply still reaches its end and is
            // rejected there once.
            if (!held.Static.TryAppend(aStatic, aStaticSize) || !held.Dynamic.TryAppend(aDynamic, aDynamicSize))
                held.Failed = true;
            held.Rows += aRows;
            ++held.Next;
        };
        bool own = false; // this part is handed to the reader from the packet
        // The last part brings only the tags; its index is the number of row parts. An index of 3
        // means that parts 0, 1 and 2 make up the rows. It may overtake them, so it doesn't
        // complete the reply by itself.
        if (aTrailer.Flags & service::vpfLast) {
            held.HasLast = true;
            held.Count = aTrailer.Index;
            held.Tags.assign(blocks + aSize1 + aSize2, aSize3);
        } else if (reader && aTrailer.Index == held.Next && !held.Reading) {
            own = true;
        } else if (reader) {
            // A lower index is a copy of a part already taken and is ignored.
            if (aTrailer.Index >= held.Next) {
                // The first few waiting parts are acknowledged as they come, so the service goes on
                // reading while the reader works; past them, only once read, so that no more pile up.
                const bool ackNow = held.Early.size() < kPartsAcknowledgedWaiting;
                held.Early[aTrailer.Index] = {std::string(blocks, aSize1), std::string(blocks + aSize1, aSize2),
                                              aTrailer.Rows, ack.Due && !ackNow};
                // Clears the acknowledgement on leaving when HandParts is to send it later, so the
                // part isn't acknowledged twice.
                ack.Due = ack.Due && ackNow;
            }
        } else if (aTrailer.Index == held.Next) {
            append(blocks, aSize1, blocks + aSize1, aSize2, aTrailer.Rows);
            // If parts come as 0, 2, 1, part 2 waits in Early; part 1 is appended, then part 2
            // follows here and Next becomes 3. The map is sorted, so looking at its first entry is
            // enough.
            for (auto early = held.Early.begin(); early != held.Early.end() && early->first == held.Next;
                 early = held.Early.erase(early))
                append(early->second.Static.data(), early->second.Static.size(), early->second.Dynamic.data(),
                       early->second.Dynamic.size(), early->second.Rows);
        } else if (aTrailer.Index > held.Next) {
            held.Early[aTrailer.Index] = {std::string(blocks, aSize1), std::string(blocks + aSize1, aSize2),
                                          aTrailer.Rows};
        }
        if (reader) {
            // Another thread hands the parts over: it takes this one too in its turn.
            if (held.Reading) return false;
            held.Reading = true;
            // Called even when this part isn't next, since the last part may have just completed
            // the reply.
            return HandParts(aRequestId, lock, it, aBlocks, own ? aSize1 : 0, aBlocks + aSize1,
                             own ? aSize2 : 0, aTrailer.Rows, aTrailer.Run, own ? aTrailer.Index : UINT32_MAX,
                             aWhole);
        }
        // Counts appended and waiting parts together: with Count 3, Next 1 and one part waiting, 2
        // is less than 3 and the reply is still open.
        if (!held.HasLast || held.Next + held.Early.size() < held.Count) return false;
        // Moved out, erased and marked as ended under one lock, so only this thread can finish the
        // reply. The reference held is invalid after the erase.
        partial = std::move(held);
        fPartials.erase(it);
        PartsEnded(aRequestId);
    }
    // Added in 64 bits because the blocks go on to the callback with 32-bit sizes.
    const uint64_t total = uint64_t(partial.Static.size()) + partial.Dynamic.size() + partial.Tags.size();
    if (partial.Count == 0 || partial.Next != partial.Count || !partial.Early.empty() || total > UINT32_MAX ||
        partial.Rows > INT32_MAX) {
        LogError("Dropped a view reply in parts that does not make a whole one");
        return false;
    }
    if (partial.Failed) {
        LogError("Dropped a view reply in parts: no memory to join it");
        return false;
    }
    // The heads counted the first part's rows alone.
    if (!service::SetGridRowCount(partial.Static.data(), uint32_t(partial.Static.size()),
                                  uint32_t(partial.Rows)) ||
        !service::SetGridRowCount(partial.Dynamic.data(), uint32_t(partial.Dynamic.size()),
                                  uint32_t(partial.Rows))) {
        LogError("Dropped a view reply in parts whose grids have no head");
        return false;
    }
    aWhole = std::move(partial);
    return true;
}

// The caller must hold fPartialsLock. Adding an id twice does no harm, as the set keeps one.
void TGlyphraneViewGeneratorNode::PartsEnded(int32_t aRequestId) {
    fPartsEnded.insert(aRequestId);
    // Request ids grow: the oldest ended ones are the first to go.
    while (fPartsEnded.size() > 4096)
        fPartsEnded.erase(fPartsEnded.begin());
}

// Enter with aLock held and Reading set by this thread. The lock is released during each reader
// call, so the state may change there and is examined afresh on each round. Every return either
// clears Reading or has erased the entry.
bool TGlyphraneViewGeneratorNode::HandParts(int32_t aRequestId, std::unique_lock<std::mutex>& aLock,
                                            std::map<int32_t, TPartial>::iterator aAt,
                                            const uint8_t* aOwnStatic, uint32_t aOwnStaticSize,
                                            const uint8_t* aOwnDynamic, uint32_t aOwnDynamicSize,
                                            uint32_t aOwnRows, uint32_t aOwnRun, uint32_t aOwnIndex,
                                            TPartial& aWhole) {
    // The partial stays in the map while this thread has the turn: nothing else erases it then.
    TPartial& held = aAt->second;
    for (;;) {
        // Checked first, so that stale rows are gone before the reader gets new ones or the entry
        // is given up.
        if (held.DropDue) {
            // Cleared before unlocking, so that a run started over during the call can't have its
            // state overwritten afterwards.
            held.DropDue = held.Handed = false;
            aLock.unlock();
            CallReader(aRequestId, vpeDrop, 0);
            aLock.lock();
            continue;
        }
        if (held.Superseded) {
            // RecvCommand left the erasing to this thread; held must not be used after it.
            fPartials.erase(aAt);
            PartsEnded(aRequestId);
            return false;
        }
        // The entry stays in the map, marked, to turn away further parts of the same run.
        if (held.Abandoned) {
            held.Reading = false;
            return false;
        }
        // Keeps the bytes of a stored part alive while the reader uses them without the lock.
        TPart early;
        const uint8_t *staticRows = nullptr, *dynamicRows = nullptr;
        uint32_t staticSize = 0, dynamicSize = 0, rows = 0;
        bool next = false;
        // The run is compared as well, because a newer run may have begun while the lock was
        // released for a drop.
        if (aOwnIndex == held.Next && aOwnRun == held.Run) {
            staticRows = aOwnStatic;
            dynamicRows = aOwnDynamic;
            staticSize = aOwnStaticSize;
            dynamicSize = aOwnDynamicSize;
            rows = aOwnRows;
            next = true;
        } else if (auto found = held.Early.find(held.Next); found != held.Early.end()) {
            early = std::move(found->second);
            held.Early.erase(found);
            staticRows = reinterpret_cast<const uint8_t*>(early.Static.data());
            dynamicRows = reinterpret_cast<const uint8_t*>(early.Dynamic.data());
            staticSize = uint32_t(early.Static.size());
            dynamicSize = uint32_t(early.Dynamic.size());
            rows = early.Rows;
            next = true;
        }
        // The packet's part is offered once only; later rounds take their parts from Early.
        aOwnIndex = UINT32_MAX;
        if (next) {
            // Advanced before unlocking, so a copy arriving while the reader works is recognised
            // as already taken.
            const uint32_t index = held.Next++;
            // A copy of this part that came while the reader's rows were being dropped is no later part.
            std::vector<uint32_t> acks;
            while (!held.Early.empty() && held.Early.begin()->first < held.Next) {
                // The discarded copy may still owe an acknowledgement, which is sent along with
                // this part's.
                if (held.Early.begin()->second.AckWhenRead) acks.push_back(held.Early.begin()->first);
                held.Early.erase(held.Early.begin());
            }
            if (early.AckWhenRead) acks.push_back(index);
            // Copied because another thread may start a new run in held while the lock is
            // released.
            const uint32_t run = held.Run;
            held.Rows += rows;
            held.Bytes += uint64_t(staticSize) + dynamicSize;
            // Set before the call, so that a restart during it knows there are rows to drop.
            held.Handed = true;
            aLock.unlock();
            CallReader(aRequestId, vpeRows, index, staticRows, staticSize, dynamicRows, dynamicSize, rows);
            for (const uint32_t part : acks)
                AcknowledgePart(aRequestId, {.Run = run, .Index = part});
            aLock.lock();
            continue;
        }
        if (!held.HasLast || held.Next + held.Early.size() < held.Count) {
            // Given up under the same lock that showed nothing left to do, so a part arriving next
            // either was seen here or takes the turn itself.
            held.Reading = false;
            return false;
        }
        TPartial partial = std::move(held);
        fPartials.erase(aAt);
        PartsEnded(aRequestId);
        aLock.unlock();
        // The size limit counts the bytes handed over, although the grids themselves aren't kept
        // here.
        if (partial.Count == 0 || partial.Next != partial.Count || !partial.Early.empty() ||
            partial.Bytes + partial.Tags.size() > UINT32_MAX || partial.Rows > INT32_MAX) {
            LogError("Dropped a view reply in parts that does not make a whole one");
            // The reader already has rows of a reply that won't be delivered, so it is told to
            // drop them.
            if (partial.Handed) CallReader(aRequestId, vpeDrop, 0);
            return false;
        }
        partial.ByReader = true;
        aWhole = std::move(partial);
        return true;
    }
}

// The block pointers lead into the packet or into RecvCommand's joined reply, so a callback that
// needs the data later has to copy it.
void TGlyphraneViewGeneratorNode::Deliver(const TViewGeneratorRequest& aRequest, const uint8_t* aStatic,
                                          const uint8_t* aDynamic, const uint8_t* aTags, uint32_t aStaticSize,
                                          uint32_t aDynamicSize, uint32_t aTagsSize) {
    if (!aRequest.fCallBack) return;
    // A callback's exception is logged and ends here, so the other requests answered by the same
    // reply still get theirs.
    try {
        aRequest.fCallBack(aRequest.fUserData, uint32_t(aRequest.fRequestId), aStatic, aDynamic, aTags,
                           aStaticSize, aDynamicSize, aTagsSize);
    } catch (const std::exception& e) {
        LogError("HandleViewReady callback raised exception! \"%s\"", {std::string(e.what())});
    } catch (...) {
        LogError("HandleViewReady callback raised exception! \"%s\"", {std::string("unknown")});
    }
}

} // namespace clientlib
