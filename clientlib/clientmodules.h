// The client modules of a program that talks to the service (the desktop program, the proxy): each
// wraps one service area of the client library and asks for its interface when the connection is
// ready. The list owns them and runs their phases, logging and skipping a module that fails.
// Header only, as the other host helpers: the hosts load the library at run time and link none of it.
#pragma once

#include "clientlib/glyphraneapi.h"
#include "clientlib/hostsupport.h"
#include "foundation/exceptions.h"
#include "foundation/plainlog.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace clientlib {

class TClientModule {
public:
    TClientModule() = default;
    virtual ~TClientModule() = default;
    TClientModule(const TClientModule&) = delete;
    TClientModule& operator=(const TClientModule&) = delete;

    virtual const char* ClassName() const = 0;
    virtual std::string LogTag() const { return std::string("Modules.") + ClassName(); }

    virtual void Start() {}
    virtual void Load(IVQKDXClient* /*aClient*/) {}
    virtual void SettingsChanged() {}
    virtual void Stop() {}
    virtual void Unload() {}

protected:
    // Raises the program's exception class for its modules: the library lacks the feature aGuid.
    [[noreturn]] virtual void DependencyError(const TGUID& aGuid) const = 0;
    static std::string DependencyText(const char* aClassName, const TGUID& aGuid);
    // Asks the client for a feature; false when the library does not have it.
    template <class T> static bool Ask(IVQKDXClient* aClient, const TGUID& aGuid, T*& aIntf) {
        IInterface* intf = nullptr;
        if (!aClient || !aClient->GetInterface(aGuid, &intf) || !intf) return false;
        aIntf = static_cast<T*>(intf);
        return true;
    }
    template <class T> static void ReleaseIntf(T*& aIntf) {
        if (aIntf) aIntf->_Release();
        aIntf = nullptr;
    }
};

// Forward phases run first to last, Stop and Unload last to first, each under the list's lock; a
// module that fails is logged and the phase goes on with the next.
class TClientModuleList {
public:
    TClientModuleList() = default;
    ~TClientModuleList(); // frees the modules, first to last
    TClientModuleList(const TClientModuleList&) = delete;
    TClientModuleList& operator=(const TClientModuleList&) = delete;

    // Takes ownership; returns the module, valid while the list lives.
    template <class T> T* AddModule(std::unique_ptr<T> aModule) {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        T* raw = aModule.get();
        fModules.push_back(std::move(aModule));
        return raw;
    }
    size_t Count() const { return fModules.size(); }

    void Load(IVQKDXClient* aClient);
    void Start();
    void SettingsChanged();
    void Stop();
    void Unload();

private:
    struct TPhase {
        const char *Begin, *Before, *After, *Error, *End;
    };
    void Run(const TPhase& aPhase, bool aBackwards, void (TClientModule::*aCall)(),
             IVQKDXClient* aClient = nullptr);

    std::recursive_mutex fLock;
    std::vector<std::unique_ptr<TClientModule>> fModules;
};

namespace clientmodules_detail {
inline constexpr const char* kTag = "Modules";

inline void Log(const std::string& aText) {
    foundation::PlainLog(kTag, aText);
}

// "%d" and "%s" of a phase's line filled with the index and the class name or message.
inline std::string Fill(const char* aFormat, size_t aIndex, const std::string& aText) {
    std::string out(aFormat);
    if (size_t p = out.find("%d"); p != std::string::npos) out.replace(p, 2, std::to_string(aIndex));
    if (size_t p = out.find("%s"); p != std::string::npos) out.replace(p, 2, aText);
    return out;
}
} // namespace clientmodules_detail

inline std::string TClientModule::DependencyText(const char* aClassName, const TGUID& aGuid) {
    return std::string("GUID dependency error. \"") + aClassName + "\" requires \"" + GuidText(aGuid) + "\"";
}

inline void TClientModuleList::Run(const TPhase& aPhase, bool aBackwards, void (TClientModule::*aCall)(),
                                   IVQKDXClient* aClient) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    clientmodules_detail::Log(aPhase.Begin);
    const size_t count = fModules.size();
    for (size_t n = 0; n < count; ++n) {
        const size_t i = aBackwards ? count - 1 - n : n;
        TClientModule& module = *fModules[i];
        const std::string name = module.ClassName();
        try {
            clientmodules_detail::Log(clientmodules_detail::Fill(aPhase.Before, i, name));
            if (aCall)
                (module.*aCall)();
            else
                module.Load(aClient);
            clientmodules_detail::Log(clientmodules_detail::Fill(aPhase.After, i, name));
        } catch (const foundation::Exception& e) {
            clientmodules_detail::Log(clientmodules_detail::Fill(aPhase.Error, i, e.Message()));
        }
    }
    clientmodules_detail::Log(aPhase.End);
}

inline void TClientModuleList::Load(IVQKDXClient* aClient) {
    static const TPhase phase{"+  [Load]", "  [Load][%d] Loading Module \"%s\"",
                              "  [Load][%d] Module \"%s\" has been loaded",
                              "  [Load] Loading module at index %d caused an exception: %s", "- [Load]"};
    Run(phase, false, nullptr, aClient);
}

inline void TClientModuleList::Start() {
    static const TPhase phase{"+ [Start]", "  [Start][%d] Starting Module \"%s\"",
                              "  [Start][%d] Module \"%s\" has been started",
                              "  [Start] Starting module at index %d caused an exception: %s", "- [Start]"};
    Run(phase, false, &TClientModule::Start);
}

inline void TClientModuleList::SettingsChanged() {
    static const TPhase phase{"+ [Start]", "  [Start][%d] Notifying Module \"%s\" of settings changed",
                              "  [Start][%d] Module \"%s\" has been notified",
                              "  [Start] Notifying module at index %d caused an exception: %s", "- [Start]"};
    Run(phase, false, &TClientModule::SettingsChanged);
}

inline void TClientModuleList::Stop() {
    static const TPhase phase{"+ [Stop]", "  [Stop][%d] Stopping Module \"%s\"",
                              "  [Stop][%d] Module \"%s\" has been stopped",
                              "  [Stop] Stopping module at index %d caused an exception: %s", "- [Stop]"};
    Run(phase, true, &TClientModule::Stop);
}

inline void TClientModuleList::Unload() {
    static const TPhase phase{"+ [Unload]", "  [Unload][%d] Unloading Module \"%s\"",
                              "  [Unload][%d] Module \"%s\" has been unloaded",
                              "Unloading module at index %d caused an exception: %s", "Modules unloaded"};
    Run(phase, true, &TClientModule::Unload);
}

inline TClientModuleList::~TClientModuleList() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    clientmodules_detail::Log("+ [Free] ");
    for (size_t i = 0; i < fModules.size(); ++i) {
        try {
            clientmodules_detail::Log(clientmodules_detail::Fill("  [Free][%d] Destroying module \"%s\"", i,
                                                                 fModules[i]->ClassName()));
            fModules[i].reset();
            clientmodules_detail::Log(
                clientmodules_detail::Fill("  [Free][%d] Module \"?\" has been destroyed\"", i, ""));
        } catch (const foundation::Exception& e) {
            clientmodules_detail::Log(clientmodules_detail::Fill(
                "  [Free] Freeing module at index %d caused an exception: %s", i, e.Message()));
        }
    }
    clientmodules_detail::Log("- [Free] ");
}

} // namespace clientlib
