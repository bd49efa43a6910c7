// How a client module asks the service for data: a request object per outstanding request in a
// locked list, the library called under that lock (so a reply that beats the call's return still
// finds its request), the reply read on the library's thread and handed to the main thread one at a
// time per module, and the request removed and freed afterwards.
#pragma once

#include "foundation/garbagecollector.h"
#include "foundation/liststhreadlist.h"
#include "foundation/methodlist.h"
#include "foundation/synchronisation.h"
#include "foundation/threadex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace app {

// A receiver of replies of kind TParms: an object's method (aParms, var aAccepted). Two receivers
// are equal only when both the object and the method are.
template <class TParms> using TReadyCallBack = foundation::TMethod<TParms&, bool&>;

// The fields every request has; modules derive their own request classes from it.
template <class TParms> class TClientRequest {
public:
    using TCallBack = TReadyCallBack<TParms>;
    virtual ~TClientRequest() = default;
    uint32_t ViewID = 0; // the request id the library returned
    std::string Name;
    TCallBack CallBack; // cleared (routine and object) when the request is aborted
};

// The outstanding requests of one module; owns them.
template <class TRequest> class TClientRequestList : public foundation::lists::TThreadList<TRequest*> {
    using TBase = foundation::lists::TThreadList<TRequest*>;

public:
    ~TClientRequestList() override { Clear(); }
    void Clear() {
        foundation::TLockGuard guard(*this);
        while (TBase::Count() > 0)
            delete TBase::Extract(TBase::Count() - 1);
    }
};

// What ends a request's handling: the reply goes to the garbage collector (the view generator and
// group manager) or is freed at once on the library's thread (the other modules).
enum class TReplyDisposal { rdGarbageCollector, rdFreeAtOnce };

// The request list, the sync lock and the delivery slots of one module, and the steps of the
// pattern. TException is the module's exception class; TRequestList is the module's own list type.
template <class TRequest, class TParms, class TException, class TRequestList = TClientRequestList<TRequest>>
class TClientRequests {
public:
    using TCallBack = TReadyCallBack<TParms>;

    explicit TClientRequests(const std::string& aSyncLockName) : fSyncLock(aSyncLockName) {}
    TClientRequests(const TClientRequests&) = delete;
    TClientRequests& operator=(const TClientRequests&) = delete;

    // Records aRequest and makes the library call under the list lock; returns the library's id.
    // A refused call (-1) records nothing: no reply will ever come for it.
    int32_t Request(std::unique_ptr<TRequest> aRequest, const std::function<int32_t()>& aLibraryCall) {
        foundation::TLockGuard guard(fRequestList);
        const int32_t id = aLibraryCall();
        if (id == -1) return id;
        aRequest->ViewID = uint32_t(id);
        fRequestList.Add(aRequest.get());
        aRequest.release();
        return id;
    }

    // Forgets aCallback in every pending request that has exactly this receiver.
    void AbortRequests(const TCallBack& aCallback) {
        foundation::TLockGuard guard(fRequestList);
        for (int i = 0; i < fRequestList.Count(); ++i) {
            TRequest* request = fRequestList.Items(i);
            if (request->CallBack == aCallback) request->CallBack = TCallBack();
        }
    }
    void AbortAll() {
        foundation::TLockGuard guard(fRequestList);
        for (int i = 0; i < fRequestList.Count(); ++i)
            fRequestList.Items(i)->CallBack = TCallBack();
    }
    int PendingCount() {
        foundation::TLockGuard guard(fRequestList);
        return fRequestList.Count();
    }

    // The ready steps for reply aId, on a library thread.
    //  aRead builds the reply from the request (library thread); aDeliver runs on the main thread
    //  under aSyncName with the reply and the request. With aDropAborted, a request without a
    //  receiver ends before anything is read; otherwise the reply is read and delivered anyway.
    //  A reply without a request raises TException with aNotRequested.
    void Ready(uint32_t aId, const char* aNotRequested, const std::string& aSyncName, bool aDropAborted,
               TReplyDisposal aDisposal, const std::function<std::unique_ptr<TParms>(TRequest&)>& aRead,
               const std::function<void(TParms&, TRequest&)>& aDeliver) {
        TRequest* request = Find(aId);
        if (!request) throw TException(aNotRequested);
        std::unique_ptr<TParms> parms;
        bool syncHeld = false;
        try {
            if (!aDropAborted || !Aborted(*request)) {
                parms = aRead(*request);
                fSyncLock.Acquire();
                syncHeld = true;
                if (!aDropAborted || !Aborted(*request)) {
                    fSyncParms = parms.get();
                    fSyncRequest = request;
                    foundation::TThreadEx::Synchronize([&] { aDeliver(*fSyncParms, *fSyncRequest); }, aSyncName);
                }
                fSyncParms = nullptr;
                fSyncRequest = nullptr;
                syncHeld = false;
                fSyncLock.Release();
                Dispose(std::move(parms), aDisposal);
            }
        } catch (...) {
            fSyncParms = nullptr;
            fSyncRequest = nullptr;
            if (syncHeld) fSyncLock.Release();
            Dispose(std::move(parms), aDisposal);
            RemoveAndFree(request);
            throw;
        }
        RemoveAndFree(request);
    }

    // True when the request's receiver has been cleared; read under the list lock.
    bool Aborted(TRequest& aRequest) {
        foundation::TLockGuard guard(fRequestList);
        return !aRequest.CallBack;
    }
    // True when no receiver waits for reply aId any more (aborted or not requested).
    bool Unwanted(uint32_t aId) {
        foundation::TLockGuard guard(fRequestList);
        TRequest* request = Find(aId);
        return !request || !request->CallBack;
    }
    // The delivery's usual last step (main thread): the receiver, if still set, with the reply.
    void CallReceiver(TRequest& aRequest, TParms& aParms, bool& aAccepted) {
        aAccepted = false;
        if (const TCallBack callBack = CallBackOf(aRequest)) callBack(aParms, aAccepted);
    }
    // The receiver as it stands now; read under the list lock.
    TCallBack CallBackOf(TRequest& aRequest) {
        foundation::TLockGuard guard(fRequestList);
        return aRequest.CallBack;
    }

private:
    TRequest* Find(uint32_t aId) {
        foundation::TLockGuard guard(fRequestList);
        for (int i = 0; i < fRequestList.Count(); ++i)
            if (fRequestList.Items(i)->ViewID == aId) return fRequestList.Items(i);
        return nullptr;
    }
    void RemoveAndFree(TRequest* aRequest) {
        fRequestList.Remove(aRequest);
        delete aRequest;
    }
    static void Dispose(std::unique_ptr<TParms> aParms, TReplyDisposal aDisposal) {
        if (!aParms) return;
        if (aDisposal == TReplyDisposal::rdGarbageCollector)
            foundation::TGarbageCollector::Collect(std::move(aParms));
    }

    TRequestList fRequestList;
    foundation::TCriticalSection fSyncLock;
    TParms* fSyncParms = nullptr;
    TRequest* fSyncRequest = nullptr;
};

} // namespace app
