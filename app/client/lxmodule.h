// The desktop program's client modules: each wraps one service area of the client library, asks
// for its interface when the connection is ready and offers typed operations to the program. The
// list owns them and runs their phases, logging and skipping a module that fails.
#pragma once

#include "clientlib/glyphraneapi.h"
#include "foundation/exceptions.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace app {

using foundation::Exception;
FOUNDATION_EXCEPTION(ELettrixClientModuleException, Exception);

class TLettrixClientModule {
public:
    TLettrixClientModule() = default;
    virtual ~TLettrixClientModule() = default;
    TLettrixClientModule(const TLettrixClientModule&) = delete;
    TLettrixClientModule& operator=(const TLettrixClientModule&) = delete;

    virtual const char* ClassName() const = 0;
    virtual std::string LogTag() const { return std::string("Modules.") + ClassName(); }

    virtual void Start() {}
    virtual void Load(clientlib::IVQKDXClient* /*aClient*/) {}
    virtual void SettingsChanged() {}
    virtual void Stop() {}
    virtual void Unload() {}

protected:
    // Raises the module's exception class: the library lacks the feature aGuid.
    [[noreturn]] virtual void DependencyError(const clientlib::TGUID& aGuid) const;
    static std::string DependencyText(const char* aClassName, const clientlib::TGUID& aGuid);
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

class TLettrixClientModuleList {
public:
    TLettrixClientModuleList() = default;
    ~TLettrixClientModuleList(); // frees the modules, first to last
    TLettrixClientModuleList(const TLettrixClientModuleList&) = delete;
    TLettrixClientModuleList& operator=(const TLettrixClientModuleList&) = delete;

    // Takes ownership; returns the module, valid while the list lives.
    template <class T> T* AddModule(std::unique_ptr<T> aModule) {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        T* raw = aModule.get();
        fModules.push_back(std::move(aModule));
        return raw;
    }
    size_t Count() const { return fModules.size(); }

    void Load(clientlib::IVQKDXClient* aClient);
    void Start();
    void SettingsChanged();
    void Stop();
    void Unload();

private:
    struct TPhase;
    void Run(const TPhase& aPhase, bool aBackwards, void (TLettrixClientModule::*aCall)(),
             clientlib::IVQKDXClient* aClient = nullptr);

    std::recursive_mutex fLock;
    std::vector<std::unique_ptr<TLettrixClientModule>> fModules;
};

} // namespace app
