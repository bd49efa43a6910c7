// What the feature nodes share: the locked list of outstanding requests, the bounded reading of a
// reply, and the node of the common request record (request id, data size, data, one spare byte)
// whose replies carry the request id, a size and that many bytes.
#pragma once

#include "clientlib/client.h"

#include "foundation/bytereader.h"
#include "service/protocol/handshakepackets.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace clientlib {

// Returned by a request that was refused before anything was sent.
constexpr int32_t kRequestRefused = -1;

template <class TRequest> class TRequestList {
public:
    void Add(std::unique_ptr<TRequest> aRequest) {
        std::lock_guard<std::mutex> guard(fLock);
        fItems.push_back(std::move(aRequest));
    }
    // Takes the first request of that id out of the list; null when there is none.
    std::unique_ptr<TRequest> Extract(int32_t aRequestId) {
        std::lock_guard<std::mutex> guard(fLock);
        for (auto it = fItems.begin(); it != fItems.end(); ++it)
            if ((*it)->fRequestId == aRequestId) {
                std::unique_ptr<TRequest> request = std::move(*it);
                fItems.erase(it);
                return request;
            }
        return nullptr;
    }
    // Takes every request for which aTake holds out of the list, in the list's order.
    template <class F> std::vector<std::unique_ptr<TRequest>> ExtractIf(F&& aTake) {
        std::lock_guard<std::mutex> guard(fLock);
        std::vector<std::unique_ptr<TRequest>> taken;
        for (auto it = fItems.begin(); it != fItems.end();) {
            if (aTake(**it)) {
                taken.push_back(std::move(*it));
                it = fItems.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> guard(fLock);
        return fItems.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(fLock);
        fItems.clear();
    }

private:
    mutable std::mutex fLock;
    std::deque<std::unique_ptr<TRequest>> fItems;
};

// Reads a reply's payload through the one bounded reader: every read is checked against its
// size, and a read that does not fit fails and changes nothing. The pipe's values are
// little-endian.
class TReplyReader {
public:
    TReplyReader(const uint8_t* aData, size_t aSize) : fBytes(aData, aSize) {}
    explicit TReplyReader(const service::TVQKDXCommand& aCommand)
        : TReplyReader(aCommand.Data(), aCommand.DataSize()) {}
    bool U16(size_t aOffset, uint16_t& aValue) const;
    bool U32(size_t aOffset, uint32_t& aValue) const;
    // A block of aLength bytes at aOffset, when the payload holds all of it.
    bool Block(size_t aOffset, uint64_t aLength, const uint8_t*& aBlock) const;
    size_t Size() const { return fBytes.Size(); }

private:
    foundation::TByteReader fBytes;
};

// A packet of the request record: id, size, the data, a spare byte.
service::TVQKDXCommand* NewRecordPacket(int32_t aRequestId, const void* aData, size_t aSize);
// The request id, size and block of a reply in record form; false when the block does not fit.
bool ReadRecordReply(const service::TVQKDXCommand& aCommand, uint32_t& aRequestId, const uint8_t*& aData,
                     uint32_t& aSize);
// Whether a host's byte block can be sent: a size that is not negative, and data when it is not 0.
bool ValidBlock(const void* aData, int64_t aSize);

struct TDataRequest {
    int32_t fRequestId;
    uint32_t fRequestTime;
    TDataReadyCallback fCallBack;
    void* fUserData;
};

// The lines a node logs for a reply nobody asked for and for a callback that raised.
struct TReplyLines {
    const char* Unrequested;
    const char* CallbackFailed;
};

// A feature node of record requests answered by one reply tag.
template <class TIntf> class TDataRequestNode : public TFeatureNode<TIntf> {
public:
    TDataRequestNode(const std::string& aName, uint32_t aNodeID, service::TVQKDXCommandRouter* aRouter,
                     service::TVQKDXCommandSignature aReplyTag, TReplyLines aLines)
        : TFeatureNode<TIntf>(aName, aNodeID, aRouter), fReplyTag(aReplyTag), fLines(aLines) {}
    ~TDataRequestNode() override { fRequests.Clear(); }

    void RecvCommand(service::TVQKDXCommand* aCommand) override {
        if (aCommand->CommandSig() != fReplyTag) return this->UnknownCommand(aCommand);
        uint32_t id = 0, size = 0;
        const uint8_t* data = nullptr;
        if (!ReadRecordReply(*aCommand, id, data, size)) {
            // A reply that does not read completely fails its request.
            if (TReplyReader(*aCommand).U32(0, id)) fRequests.Extract(int32_t(id));
            this->LogError("Dropped a malformed reply %s", {aCommand->CommandTagAsString()});
            return;
        }
        std::unique_ptr<TDataRequest> request = fRequests.Extract(int32_t(id));
        if (!request) return this->LogString(fLines.Unrequested);
        if (!request->fCallBack) return;
        try {
            request->fCallBack(request->fUserData, id, data, size);
        } catch (...) {
            this->LogError(fLines.CallbackFailed);
        }
    }
    size_t PendingCount() const { return fRequests.Count(); }

protected:
    int32_t NextId() { return ++fRequestCounter; }
    // Queues a request and sends its record; the request is listed before the packet leaves.
    int32_t Request(service::TVQKDXCommandSignature aTag, TDataReadyCallback aCallback, void* aUserData,
                    const void* aData = nullptr, int64_t aSize = 0) {
        if (!ValidBlock(aData, aSize)) return kRequestRefused;
        const int32_t id = NextId();
        try {
            fRequests.Add(
                std::make_unique<TDataRequest>(TDataRequest{id, service::TickCount(), aCallback, aUserData}));
            this->SendPacket(aTag, NewRecordPacket(id, aData, size_t(aSize)));
            return id;
        } catch (const std::exception& e) {
            fRequests.Extract(id);
            this->LogError("Request failed: %s", {std::string(e.what())});
            return kRequestRefused;
        }
    }

    TRequestList<TDataRequest> fRequests;
    std::atomic<int32_t> fRequestCounter{0};

private:
    service::TVQKDXCommandSignature fReplyTag;
    TReplyLines fLines;
};

// Creates a node of class T on the router and returns its feature interface with one reference.
template <class T> IInterface* CreateNodeInstance(service::TVQKDXCommandRouter* aRouter) {
    return (new T(aRouter))->Acquire();
}

} // namespace clientlib
