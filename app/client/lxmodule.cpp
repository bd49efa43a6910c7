#include "app/client/lxmodule.h"

#include "app/client/log.h"
#include "clientlib/hostsupport.h"

namespace app {

namespace {
constexpr const char* kTag = "Modules";
}

std::string TLettrixClientModule::DependencyText(const char* aClassName, const clientlib::TGUID& aGuid) {
    return std::string("GUID dependency error. \"") + aClassName + "\" requires \"" +
           clientlib::GuidText(aGuid) + "\"";
}

void TLettrixClientModule::DependencyError(const clientlib::TGUID& aGuid) const {
    throw ELettrixClientModuleException(DependencyText(ClassName(), aGuid));
}

struct TLettrixClientModuleList::TPhase {
    const char *Begin, *Before, *After, *Error, *End;
};

namespace {
// "%d" and "%s" of a phase's line filled with the index and the class name or message.
std::string Fill(const char* aFormat, size_t aIndex, const std::string& aText) {
    std::string out(aFormat);
    if (size_t p = out.find("%d"); p != std::string::npos) out.replace(p, 2, std::to_string(aIndex));
    if (size_t p = out.find("%s"); p != std::string::npos) out.replace(p, 2, aText);
    return out;
}
} // namespace

void TLettrixClientModuleList::Run(const TPhase& aPhase, bool aBackwards,
                                   void (TLettrixClientModule::*aCall)(), clientlib::IVQKDXClient* aClient) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    Log(kTag, aPhase.Begin);
    const size_t count = fModules.size();
    for (size_t n = 0; n < count; ++n) {
        const size_t i = aBackwards ? count - 1 - n : n;
        TLettrixClientModule& module = *fModules[i];
        const std::string name = module.ClassName();
        try {
            Log(kTag, Fill(aPhase.Before, i, name));
            if (aCall)
                (module.*aCall)();
            else
                module.Load(aClient);
            Log(kTag, Fill(aPhase.After, i, name));
        } catch (const foundation::Exception& e) {
            Log(kTag, Fill(aPhase.Error, i, e.Message()));
        }
    }
    Log(kTag, aPhase.End);
}

void TLettrixClientModuleList::Load(clientlib::IVQKDXClient* aClient) {
    static const TPhase phase{"+  [Load]", "  [Load][%d] Loading Module \"%s\"",
                              "  [Load][%d] Module \"%s\" has been loaded",
                              "  [Load] Loading module at index %d caused an exception: %s", "- [Load]"};
    Run(phase, false, nullptr, aClient);
}

void TLettrixClientModuleList::Start() {
    static const TPhase phase{"+ [Start]", "  [Start][%d] Starting Module \"%s\"",
                              "  [Start][%d] Module \"%s\" has been started",
                              "  [Start] Starting module at index %d caused an exception: %s", "- [Start]"};
    Run(phase, false, &TLettrixClientModule::Start);
}

void TLettrixClientModuleList::SettingsChanged() {
    static const TPhase phase{"+ [Start]", "  [Start][%d] Notifying Module \"%s\" of settings changed",
                              "  [Start][%d] Module \"%s\" has been notified",
                              "  [Start] Notifying module at index %d caused an exception: %s", "- [Start]"};
    Run(phase, false, &TLettrixClientModule::SettingsChanged);
}

void TLettrixClientModuleList::Stop() {
    static const TPhase phase{"+ [Stop]", "  [Stop][%d] Stopping Module \"%s\"",
                              "  [Stop][%d] Module \"%s\" has been stopped",
                              "  [Stop] Stopping module at index %d caused an exception: %s", "- [Stop]"};
    Run(phase, true, &TLettrixClientModule::Stop);
}

void TLettrixClientModuleList::Unload() {
    static const TPhase phase{"+ [Unload]", "  [Unload][%d] Unloading Module \"%s\"",
                              "  [Unload][%d] Module \"%s\" has been unloaded",
                              "Unloading module at index %d caused an exception: %s", "Modules unloaded"};
    Run(phase, true, &TLettrixClientModule::Unload);
}

TLettrixClientModuleList::~TLettrixClientModuleList() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    Log(kTag, "+ [Free] ");
    for (size_t i = 0; i < fModules.size(); ++i) {
        try {
            Log(kTag, Fill("  [Free][%d] Destroying module \"%s\"", i, fModules[i]->ClassName()));
            fModules[i].reset();
            Log(kTag, Fill("  [Free][%d] Module \"?\" has been destroyed\"", i, ""));
        } catch (const foundation::Exception& e) {
            Log(kTag, Fill("  [Free] Freeing module at index %d caused an exception: %s", i, e.Message()));
        }
    }
    Log(kTag, "- [Free] ");
}

} // namespace app
