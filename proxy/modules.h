// The proxy client's modules: one per session-side feature of the client library. A module asks
// for its feature when the connection is up, which is what tells the service that this session
// can do that kind of work.
#pragma once

#include "clientlib/glyphraneapi.h"
#include "foundation/exceptions.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace proxy {

using foundation::Exception;
FOUNDATION_EXCEPTION(EPellmorClientModuleException, Exception);

class TPellmorClientModule {
public:
    TPellmorClientModule() = default;
    virtual ~TPellmorClientModule() = default;
    TPellmorClientModule(const TPellmorClientModule&) = delete;
    TPellmorClientModule& operator=(const TPellmorClientModule&) = delete;

    virtual const char* ClassName() const = 0;
    virtual std::string LogTag() const { return std::string("Modules.") + ClassName(); }

    virtual void Start() {}
    virtual void Load(clientlib::IVQKDXClient* /*aClient*/) {}
    virtual void Stop() {}
    virtual void Unload() {}

protected:
    // Raises the module's exception: the feature aGuid is missing from the library.
    [[noreturn]] virtual void DependencyError(const clientlib::TGUID& aGuid) const;
    // Asks the client for a feature; false when the library does not have it.
    template <class T>
    static bool Ask(clientlib::IVQKDXClient* aClient, const clientlib::TGUID& aGuid, T*& aIntf) {
        clientlib::IInterface* intf = nullptr;
        if (!aClient || !aClient->GetInterface(aGuid, &intf) || !intf) return false;
        aIntf = static_cast<T*>(intf);
        return true;
    }
    template <class T> static void ReleaseIntf(T*& aIntf) {
        if (aIntf) aIntf->_Release();
        aIntf = nullptr;
    }
};

// Runs the phases over the modules under one lock; a module that fails is logged and the phase
// goes on with the next. Forward phases run first to last, Stop and Unload last to first.
class TPellmorClientModuleList {
public:
    TPellmorClientModuleList() = default;
    ~TPellmorClientModuleList(); // the Free phase
    TPellmorClientModuleList(const TPellmorClientModuleList&) = delete;
    TPellmorClientModuleList& operator=(const TPellmorClientModuleList&) = delete;

    // Takes ownership; the raw pointer stays valid while the list lives.
    template <class T> T* Add(std::unique_ptr<T> aModule) {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        T* raw = aModule.get();
        fModules.push_back(std::move(aModule));
        return raw;
    }
    size_t Count() const { return fModules.size(); }

    void Load(clientlib::IVQKDXClient* aClient);
    void Start();
    void Stop();
    void Unload();

private:
    std::recursive_mutex fLock;
    std::vector<std::unique_ptr<TPellmorClientModule>> fModules;
};

} // namespace proxy
