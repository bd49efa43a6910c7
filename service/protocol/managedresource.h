// Objects shared between threads and freed by whoever lets go last: packets and the request objects
// of the generators and the font operator.
#pragma once

#include "foundation/exceptions.h"

#include <atomic>
#include <utility>

namespace service {

using foundation::Exception;

class TManagedResource : public foundation::TObjectEx {
public:
    TManagedResource() = default;
    TManagedResource(const TManagedResource&) = delete;
    TManagedResource& operator=(const TManagedResource&) = delete;
    FOUNDATION_CLASS(TManagedResource);

    int _AddRef() { return fRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    int _Release() {
        int count = fRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) ManageObject(this);
        return count;
    }
    int RefCount() const { return fRefCount.load(std::memory_order_relaxed); }

    // The single place where the last release ends an object's life.
    static void ManageObject(TManagedResource* aObject) { delete aObject; }

protected:
    // Only the last _Release frees; a direct delete while holders remain is reported.
    ~TManagedResource() override;

private:
    std::atomic<int> fRefCount{1};
};

// Holds one reference for a scope; Adopt takes over a reference the caller already owns.
template <class T> class TManagedRef {
public:
    TManagedRef() = default;
    static TManagedRef Adopt(T* aObject) {
        TManagedRef r;
        r.fObject = aObject;
        return r;
    }
    static TManagedRef Share(T* aObject) {
        if (aObject) aObject->_AddRef();
        return Adopt(aObject);
    }
    TManagedRef(const TManagedRef& aOther) : fObject(aOther.fObject) {
        if (fObject) fObject->_AddRef();
    }
    TManagedRef(TManagedRef&& aOther) noexcept : fObject(std::exchange(aOther.fObject, nullptr)) {}
    TManagedRef& operator=(TManagedRef aOther) noexcept {
        std::swap(fObject, aOther.fObject);
        return *this;
    }
    ~TManagedRef() {
        if (fObject) fObject->_Release();
    }
    T* get() const { return fObject; }
    T* operator->() const { return fObject; }
    T& operator*() const { return *fObject; }
    explicit operator bool() const { return fObject != nullptr; }
    // Gives the reference to the caller.
    T* Detach() { return std::exchange(fObject, nullptr); }

private:
    T* fObject = nullptr;
};

} // namespace service
