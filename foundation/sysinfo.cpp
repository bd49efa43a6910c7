/*
 * Keeps one process-wide list that pairs a name with a function that makes a module, guarded by
 * one recursive lock. The public calls first run EnsureBuiltIns, so the built-in modules are in
 * the list before it is searched or changed. CreateInstance copies the function out under the lock
 * and calls it once the lock is released.
 */
#include "foundation/sysinfo.h"

#include "foundation/memory.h"
#include "foundation/os.h"
#include "foundation/system.h"

#include <algorithm>
#include <mutex>

namespace foundation {

namespace {
struct TEntry {
    std::string Name;
    TSystemInfoModuleClass Class;
};

std::recursive_mutex gLock;
std::vector<TEntry>& Entries() {
    static std::vector<TEntry> entries;
    return entries;
}

// The built-in modules live in a static library, so they register here rather than through
// static objects of their own units, which the linker could drop.
void EnsureBuiltIns() {
    // Set before the three calls, because they come back here through Registered and
    // RegisterClass; set after them, it would let them recurse without end. The lock is recursive
    // for the same nesting, and another thread waits at it until the built-ins are in.
    static bool done = false;
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (done) return;
    done = true;
    RegisterSysInfoMemory();
    RegisterSysInfoOS();
    RegisterSysInfoSystem();
}

// The caller holds gLock and uses the iterator before the list changes, since push_back and erase
// invalidate it.
std::vector<TEntry>::iterator Find(std::string_view aName) {
    auto& entries = Entries();
    return std::find_if(entries.begin(), entries.end(),
                        [&](const TEntry& e) { return SameText(e.Name, aName); });
}

[[noreturn]] void Fail(std::string_view aFormat, std::string_view aName) {
    throw ESysInfoException(Format(aFormat, {aName}));
}
} // namespace

void TSystemInfoFactory::RegisterClass(std::string_view aName, TSystemInfoModuleClass aClass) {
    EnsureBuiltIns();
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (Find(aName) != Entries().end()) Fail("RegisterClass: Class already registered \"%s\"", aName);
    Entries().push_back({std::string(aName), aClass});
}

void TSystemInfoFactory::UnRegisterClass(std::string_view aName) {
    EnsureBuiltIns();
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (Entries().empty()) throw ESysInfoException("UnRegisterClass: Empty factory, cannot unregister");
    auto it = Find(aName);
    if (it == Entries().end())
        throw ESysInfoException("UnRegisterClass: Class not registered, cannot unregister");
    // A built-in removed here does not come back by itself, as EnsureBuiltIns runs its
    // registrations once.
    Entries().erase(it);
}

bool TSystemInfoFactory::Registered(std::string_view aName) {
    EnsureBuiltIns();
    std::lock_guard<std::recursive_mutex> guard(gLock);
    return Find(aName) != Entries().end();
}

std::vector<std::string> TSystemInfoFactory::RegisteredNames() {
    EnsureBuiltIns();
    std::lock_guard<std::recursive_mutex> guard(gLock);
    std::vector<std::string> names;
    for (const TEntry& e : Entries())
        names.push_back(e.Name);
    return names;
}

std::unique_ptr<TSystemInfoModule> TSystemInfoFactory::CreateInstance(std::string_view aName) {
    EnsureBuiltIns();
    TSystemInfoModuleClass cls = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(gLock);
        if (Entries().empty())
            throw ESysInfoException("FindClassType: Empty factory, cannot create instance");
        auto it = Find(aName);
        if (it == Entries().end()) Fail("FindClassType: Class not registered \"%s\"", aName);
        cls = it->Class;
    }
    return cls();
}

} // namespace foundation
