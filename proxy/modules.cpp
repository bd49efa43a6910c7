#include "proxy/modules.h"

#include "clientlib/hostsupport.h"
#include "proxy/log.h"

namespace proxy {

namespace {
constexpr const char* kTag = "Modules";

std::string Quoted(const char* aName) {
    return std::string("\"") + aName + "\"";
}

// Runs aCall for one module; the program's own failures are logged with aFailure and the phase goes
// on, anything else ends the phase.
template <class F> void Guarded(const std::string& aFailure, F&& aCall) {
    try {
        aCall();
    } catch (const foundation::Exception& e) {
        Log(kTag, aFailure + e.Message());
    }
}
} // namespace

void TPellmorClientModule::DependencyError(const clientlib::TGUID& aGuid) const {
    throw EPellmorClientModuleException("GUID dependency error. " + Quoted(ClassName()) + " requires \"" +
                                        clientlib::GuidText(aGuid) + "\"");
}

void TPellmorClientModuleList::Load(clientlib::IVQKDXClient* aClient) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    Log(kTag, "+  [Load]");
    for (size_t i = 0; i < fModules.size(); ++i) {
        const std::string n = std::to_string(i), name = Quoted(fModules[i]->ClassName());
        Guarded("  [Load] Loading module at index " + n + " caused an exception: ", [&] {
            Log(kTag, "  [Load][" + n + "] Loading Module " + name);
            fModules[i]->Load(aClient);
            Log(kTag, "  [Load][" + n + "] Module " + name + " has been loaded");
        });
    }
    Log(kTag, "- [Load]");
}

void TPellmorClientModuleList::Start() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    Log(kTag, "+ [Start]");
    for (size_t i = 0; i < fModules.size(); ++i) {
        const std::string n = std::to_string(i), name = Quoted(fModules[i]->ClassName());
        Guarded("  [Start] Starting module at index " + n + " caused an exception: ", [&] {
            Log(kTag, "  [Start][" + n + "] Starting Module " + name);
            fModules[i]->Start();
            Log(kTag, "  [Start][" + n + "] Module " + name + " has been started");
        });
    }
    Log(kTag, "- [Start]");
}

void TPellmorClientModuleList::Stop() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    Log(kTag, "+ [Stop]");
    for (size_t i = fModules.size(); i-- > 0;) {
        const std::string n = std::to_string(i), name = Quoted(fModules[i]->ClassName());
        Guarded("  [Stop] Stopping module at index " + n + " caused an exception: ", [&] {
            Log(kTag, "  [Stop][" + n + "] Stopping Module " + name);
            fModules[i]->Stop();
            Log(kTag, "  [Stop][" + n + "] Module " + name + " has been stopped");
        });
    }
    Log(kTag, "- [Stop]");
}

void TPellmorClientModuleList::Unload() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    Log(kTag, "+ [Unload]");
    for (size_t i = fModules.size(); i-- > 0;) {
        const std::string n = std::to_string(i), name = Quoted(fModules[i]->ClassName());
        Guarded("Unloading module at index " + n + " caused an exception: ", [&] {
            Log(kTag, "  [Unload][" + n + "] Unloading Module " + name);
            fModules[i]->Unload();
            Log(kTag, "  [Unload][" + n + "] Module " + name + " has been unloaded");
        });
    }
    Log(kTag, "Modules unloaded");
}

TPellmorClientModuleList::~TPellmorClientModuleList() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    Log(kTag, "+ [Free] ");
    for (size_t i = 0; i < fModules.size(); ++i) {
        const std::string n = std::to_string(i);
        try {
            Log(kTag, "  [Free][" + n + "] Destroying module " + Quoted(fModules[i]->ClassName()));
            fModules[i].reset();
            Log(kTag, "  [Free][" + n + "] Module \"?\" has been destroyed\"");
        } catch (const std::exception& e) {
            Log(kTag, "  [Free] Freeing module at index " + n + " caused an exception: " + e.what());
        }
    }
    Log(kTag, "- [Free] ");
}

} // namespace proxy
