// The client modules' way of asking the service for data: each request is recorded under the
// request list's lock while the library sends it, so that a reply that comes back before the send
// returns still finds it; replies are read on the library's thread and handed to the receiver on
// the main thread, one at a time per module; a receiver that goes away aborts its requests first.
#pragma once

#include "app/client/lxmodule.h"
#include "foundation/threadex.h"
#include "service/db/virtualset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace app {

// An object method as a value: the routine and its object, compared as a pair so that aborting
// one receiver's requests never touches another object's.
template <class... A> class TModuleCallBack {
public:
    using TRoutine = void (*)(void* aObject, A... aArgs);
    TModuleCallBack() = default;
    TModuleCallBack(TRoutine aRoutine, void* aObject) : fRoutine(aRoutine), fObject(aObject) {}
    // The method M of aObject.
    template <auto M, class T> static TModuleCallBack Of(T* aObject) {
        return TModuleCallBack([](void* aSelf, A... aArgs) { (static_cast<T*>(aSelf)->*M)(aArgs...); }, aObject);
    }

    explicit operator bool() const { return fRoutine != nullptr; }
    bool operator==(const TModuleCallBack&) const = default;
    void operator()(A... aArgs) const { fRoutine(fObject, aArgs...); }
    void Clear() { *this = TModuleCallBack(); }

private:
    TRoutine fRoutine = nullptr;
    void* fObject = nullptr;
};

// The outstanding requests of a module; owns them. Every access holds the (re-entrant) lock.
// A request names its id ViewID (or RequestId) and its receiver CallBack (or Callback).
template <class TRequest> class TModuleRequestList {
    static uint32_t IdOf(const TRequest& aRequest) {
        if constexpr (requires { aRequest.ViewID; })
            return uint32_t(aRequest.ViewID);
        else
            return uint32_t(aRequest.RequestId);
    }
    static auto& CallBackOf(TRequest& aRequest) {
        if constexpr (requires { aRequest.CallBack; })
            return aRequest.CallBack;
        else
            return aRequest.Callback;
    }

public:
    std::recursive_mutex& Lock() { return fLock; }
    // Finds the first request with that id; nullptr when there is none.
    TRequest* Find(uint32_t aId) {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        for (auto& r : fItems)
            if (IdOf(*r) == aId) return r.get();
        return nullptr;
    }
    void Add(std::unique_ptr<TRequest> aRequest) {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        fItems.push_back(std::move(aRequest));
    }
    void Remove(TRequest* aRequest) {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        std::erase_if(fItems, [&](const auto& r) { return r.get() == aRequest; });
    }
    template <class TCallBack> void Abort(const TCallBack& aCallBack) {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        for (auto& r : fItems)
            if (CallBackOf(*r) == aCallBack) CallBackOf(*r).Clear();
    }
    void AbortAll() {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        for (auto& r : fItems)
            CallBackOf(*r).Clear();
    }
    void Clear() {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        fItems.clear();
    }
    size_t Count() {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        return fItems.size();
    }

private:
    std::recursive_mutex fLock;
    std::vector<std::unique_ptr<TRequest>> fItems;
};

// A reply whose data the receiver may keep: a receiver that sets aAccepted owns them from then on
// (it keeps the pointers it was given); otherwise they are freed with the reply.
class TModuleReply {
public:
    explicit TModuleReply(int32_t aRequestId) : fRequestId(aRequestId) {}
    virtual ~TModuleReply() = default;
    TModuleReply(const TModuleReply&) = delete;
    TModuleReply& operator=(const TModuleReply&) = delete;
    int32_t RequestId() const { return fRequestId; }
    bool& Keep() { return fKeep; }

protected:
    int32_t fRequestId;
    bool fKeep = false;
};

// A reply of one result grid (a list of the service's rows).
class TDataSetReply : public TModuleReply {
public:
    explicit TDataSetReply(int32_t aRequestId)
        : TModuleReply(aRequestId), fDataSet(std::make_unique<service::TVirtualResultSet>()) {}
    ~TDataSetReply() override {
        if (fKeep) (void)fDataSet.release();
    }
    service::TVirtualResultSet* DataSet() const { return fDataSet.get(); }

private:
    std::unique_ptr<service::TVirtualResultSet> fDataSet;
};

// The part every module that receives one data block per reply shares. TParms is the reply: built
// from the block on the library thread by BuildReply, handed to the receiver as (reply, accepted),
// and freed right after the delivery.
template <class TParms> class TDataRequestModule : public TLettrixClientModule {
public:
    using TReadyCallBack = TModuleCallBack<TParms&, bool&>;
    struct TRequest {
        uint32_t ViewID = 0;
        TReadyCallBack CallBack;
    };

    // Forgets the receiver of every pending request of that routine and object.
    void AbortRequests(const TReadyCallBack& aCallBack) { fRequestList.Abort(aCallBack); }
    size_t PendingCount() { return fRequestList.Count(); }

    // The library's ready routine (a library thread).
    static void ReadyRoutine(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aSize) {
        static_cast<TDataRequestModule*>(aSelf)->Ready(aRequestId, aData, aSize);
    }

protected:
    // Sends one request: aSend calls the library with the ready routine and this module as context.
    // A request the library refused (-1) is not recorded: no reply will ever come for it.
    int32_t Request(const TReadyCallBack& aCallBack,
                    const std::function<int32_t(clientlib::TDataReadyCallback, void*)>& aSend) {
        auto request = std::make_unique<TRequest>();
        request->CallBack = aCallBack;
        std::lock_guard<std::recursive_mutex> lock(fRequestList.Lock());
        const int32_t id = aSend(&ReadyRoutine, this);
        if (id == -1) return id;
        request->ViewID = uint32_t(id);
        fRequestList.Add(std::move(request));
        return id;
    }
    // Before the interface is there, or after it has gone, a request is refused with the module's
    // exception rather than calling nothing.
    template <class T> T* Checked(T* aIntf) const {
        if (!aIntf) RaiseNotLoaded();
        return aIntf;
    }

    virtual std::unique_ptr<TParms> BuildReply(uint32_t aRequestId, const uint8_t* aData, uint32_t aSize) = 0;
    [[noreturn]] virtual void RaiseNotRequested() const = 0;
    [[noreturn]] virtual void RaiseNotLoaded() const = 0;
    // The name the delivery is synchronised under.
    virtual std::string DeliveryName() const = 0;

    TModuleRequestList<TRequest> fRequestList;
    std::mutex fSyncLock;
    TParms* fSyncParms = nullptr;
    TRequest* fSyncRequest = nullptr;

private:
    void Ready(uint32_t aRequestId, const uint8_t* aData, uint32_t aSize) {
        TRequest* request = fRequestList.Find(aRequestId);
        if (!request) RaiseNotRequested();
        // The request goes whatever happens below; a failure then reaches the library, which logs it.
        struct TRemove {
            TModuleRequestList<TRequest>& List;
            TRequest* Request;
            ~TRemove() { List.Remove(Request); }
        } remove{fRequestList, request};
        if (!CallBackSet(request)) return; // aborted: the data are not read
        std::unique_ptr<TParms> reply = BuildReply(aRequestId, aData, aSize);
        std::lock_guard<std::mutex> sync(fSyncLock);
        if (!CallBackSet(request)) return;
        fSyncParms = reply.get();
        fSyncRequest = request;
        struct TClearSync {
            TDataRequestModule& Self;
            ~TClearSync() {
                Self.fSyncParms = nullptr;
                Self.fSyncRequest = nullptr;
            }
        } clear{*this};
        foundation::TThreadEx::Synchronize([this] { Deliver(); }, DeliveryName());
    }
    bool CallBackSet(TRequest* aRequest) {
        std::lock_guard<std::recursive_mutex> lock(fRequestList.Lock());
        return bool(aRequest->CallBack);
    }
    // On the main thread, where aborts also run: an aborted receiver is never called.
    void Deliver() {
        bool& accepted = fSyncParms->Keep();
        accepted = false;
        TReadyCallBack callBack;
        {
            std::lock_guard<std::recursive_mutex> lock(fRequestList.Lock());
            callBack = fSyncRequest->CallBack;
        }
        if (callBack) callBack(*fSyncParms, accepted);
    }
};

} // namespace app
