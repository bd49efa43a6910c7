/*
 * Keeps a local copy of the service's settings that hosts read and write without a round trip.
 * LoadSettings only asks for the store; the GSET answer is parsed aside and exchanged for the copy
 * in RecvCommand. Reads and writes go through Keyed, which makes the keys, takes fLock and logs
 * what is raised. Writes stay local until SaveChanges, or the EndUpdate that closes the outermost
 * update, runs Save, which sends the changed entries and then tells the callbacks. fLock covers
 * the store and fCommitPending, fCallbacksLock the callback list, and no packet is sent under
 * fLock.
 */
#include "clientlib/settings.h"

#include "foundation/strings.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace clientlib {

using service::MakeTag;
using service::TVQKDXCommand;

void SettingsUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneSettingsNode>, kSettingsGuid);
}

namespace {
// A null text becomes an empty one, so a call that needs no entry name, such as SectionExists, can
// pass null to Keyed.
std::string Utf8(const char16_t* aText) {
    return aText ? foundation::Utf16ToUtf8(aText) : std::string();
}

// Tells the processor that this is a spin loop, which eases the load on a sibling hardware thread.
// On other processors it does nothing and the loop simply retries.
void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Reads a full form aside, so that a store that does not read whole never replaces the copy.
class TCheckedSettings : public service::TCustomSettings {
public:
    // A commit asked of this copy has nowhere to go: it lives only while one answer is being
    // parsed.
    void SaveChanges() override {}
};
} // namespace

// Tries the mutex up to 100 times, then blocks on it. The mutex is recursive, so a thread that
// already holds it gets in at the first try and must unlock once for each lock.
void TStoreLock::lock() {
    // A few microseconds at most; a holder that was preempted is then waited for asleep.
    for (int i = 0; i < 100; ++i) {
        if (fMutex.try_lock()) return;
        Pause();
    }
    fMutex.lock();
}

void TGlyphraneSettings::SaveChanges() {
    // The store asks from its last EndUpdate, under the node's lock: the node commits once it has
    // left the lock, since the callbacks read the settings, perhaps on another thread.
    fNode.fCommitPending = true;
}

TGlyphraneSettingsNode::TGlyphraneSettingsNode(service::TVQKDXCommandRouter* aRouter)
    : TFeatureNode(std::string("settings"), MakeTag("SETT"), aRouter) {}

TGlyphraneSettingsNode::~TGlyphraneSettingsNode() = default;

// Only exceptions derived from std::exception are turned into aFailure; others pass through to the
// caller. R is deduced from aFailure, so what aBody returns must convert to that type.
template <class R, class F> R TGlyphraneSettingsNode::Guarded(const char* aWhat, R aFailure, F&& aBody) {
    try {
        return aBody();
    } catch (const std::exception& e) {
        LogError("%s failed: %s", {std::string(aWhat), std::string(e.what())});
        return aFailure;
    }
}

// The guard lives inside the guarded body, so an exception releases the store before Guarded
// writes the log line.
template <class R, class F> R TGlyphraneSettingsNode::Locked(const char* aWhat, R aFailure, F&& aBody) {
    return Guarded(aWhat, std::move(aFailure), [&] {
        std::lock_guard<TStoreLock> guard(fLock);
        return aBody();
    });
}

// The key conversion also runs inside Guarded, so a failure there is logged and gives aFailure
// like a failure of the store itself.
template <class R, class F>
R TGlyphraneSettingsNode::Keyed(const char* aWhat, R aFailure, const char16_t* aSection,
                                const char16_t* aName, F&& aBody) {
    return Guarded(aWhat, std::move(aFailure), [&] {
        const std::string section = Utf8(aSection), name = Utf8(aName);
        std::lock_guard<TStoreLock> guard(fLock);
        return aBody(section, name);
    });
}

// Returns once the request is handed over; the copy is filled later by RecvCommand, and
// SettingsLoaded turns true only then. A failed send is logged and leaves the present copy as it
// was.
void TGlyphraneSettingsNode::LoadSettings() {
    LogString("[ACT] Loading settings");
    try {
        SendPacket(MakeTag("GSET"), TVQKDXCommand::CreateEmpty());
    } catch (const std::exception& e) {
        LogError("LoadSettings failed: %s", {std::string(e.what())});
    }
}

void TGlyphraneSettingsNode::RecvCommand(TVQKDXCommand* aCommand) {
    // The SSET answer to Save carries nothing that is used here.
    if (aCommand->CommandSig() == MakeTag("SSET")) return;
    if (aCommand->CommandSig() != MakeTag("GSET")) return UnknownCommand(aCommand);
    const std::string data(reinterpret_cast<const char*>(aCommand->Data()), aCommand->DataSize());
    LogString("[CMD] Receiving settings from service");
    TCheckedSettings checked;
    try {
        checked.Deserialize(data);
    } catch (const std::exception& e) {
        return LogError("Dropped settings that do not read: %s", {std::string(e.what())});
    }
    // Read once, aside, then put in place: the lock is held only for the exchange, and the old copy
    // is freed after it.
    Locked("GSET", 0, [&] {
        // Only the sections change places. The update count and fCommitPending stay with
        // fSettings, so an answer that arrives between BeginUpdate and EndUpdate does not upset
        // their pairing.
        std::swap(fSettings.Sections(), checked.Sections());
        // Set after the exchange, so a thread that sees SettingsLoaded true finds the loaded copy.
        // It is not reset by a later answer that is dropped.
        fLoaded = true;
        return 0;
    });
}

// Takes just the two signatures that RecvCommand knows and returns false for others. A GSET answer
// that does not parse still counts as taken, since RecvCommand has logged and dropped it.
bool TGlyphraneSettingsNode::TryRecvInline(TVQKDXCommand* aCommand) {
    if (aCommand->CommandSig() != MakeTag("GSET") && aCommand->CommandSig() != MakeTag("SSET")) return false;
    // The store's lock is only ever held for a read or write of the local copy, never across a
    // send or a host callback: waiting for it here is short, and cheaper than waking a worker
    // (a host that polls the store holds the lock most of the time).
    RecvCommand(aCommand);
    return true;
}

// Reached from SaveChanges and from EndUpdate, both without fLock held by this call chain. The
// changes are serialised under the lock and sent after it is released, so a slow send does not
// stop readers.
void TGlyphraneSettingsNode::Save() {
    const std::string changes = Locked("Save", std::string(), [&] { return fSettings.SerializeDirty(); });
    // With nothing changed, no packet goes out and no callback runs.
    if (changes.empty()) return;
    try {
        SendPacket(MakeTag("SSET"), NewPacket(changes.data(), changes.size()));
    } catch (const std::exception& e) {
        return LogError("Sending the settings failed: %s", {std::string(e.what())});
    }
    // Callbacks run only after the send has gone through without an exception; a failed send
    // returns above.
    if (!fNotificationsEnabled.load()) return;
    std::lock_guard<std::recursive_mutex> guard(fCallbacksLock);
    for (const auto& [callback, userData] : fCallbacks) {
        try {
            callback(userData);
        } catch (const std::exception& e) {
            LogError("Got an exception while trying to dispatch settings changed notification: %s",
                     {std::string(e.what())});
        } catch (...) {
            // Host callbacks may throw types not derived from std::exception; catching them here
            // lets the remaining callbacks run.
            LogError("Got an exception while trying to dispatch settings changed notification: %s",
                     {std::string("unknown")});
        }
    }
}

// Duplicates are kept: a pair registered twice is called twice per save and needs two calls of
// UnregisterNotifier.
bool TGlyphraneSettingsNode::RegisterNotifier(TSettingsChangedCallback aCallback, void* aUserData) {
    std::lock_guard<std::recursive_mutex> guard(fCallbacksLock);
    fCallbacks.emplace_back(aCallback, aUserData);
    return true;
}

// Matches on callback and user data together and removes the first match. Save holds the same lock
// while it calls out, so a call from another thread returns only after a running round of
// callbacks has ended.
bool TGlyphraneSettingsNode::UnregisterNotifier(TSettingsChangedCallback aCallback, void* aUserData) {
    std::lock_guard<std::recursive_mutex> guard(fCallbacksLock);
    auto it = std::find(fCallbacks.begin(), fCallbacks.end(), std::make_pair(aCallback, aUserData));
    if (it == fCallbacks.end()) return false;
    fCallbacks.erase(it);
    return true;
}

void TGlyphraneSettingsNode::BeginUpdate() {
    Locked("BeginUpdate", 0, [&] {
        fSettings.BeginUpdate();
        return 0;
    });
}

// An EndUpdate without a BeginUpdate raises inside the lock, is logged, and yields false, so
// nothing is saved.
void TGlyphraneSettingsNode::EndUpdate() {
    const bool commit = Locked("EndUpdate", false, [&] {
        if (fSettings.UpdateCount() <= 0)
            throw service::ESettingsException("Invalid Begin/End update sequence");
        fSettings.EndUpdate();
        // Reads and clears the request in one step under the lock, so one closed update leads to
        // one Save. For nested updates, the store asks only at the last EndUpdate; the inner ones
        // find false here.
        return std::exchange(fCommitPending, false);
    });
    if (commit) Save();
}

bool TGlyphraneSettingsNode::SectionExists(const char16_t* aSection) {
    return Keyed(
        "SectionExists", false, aSection, nullptr,
        [&](const std::string& aSection8, const std::string&) { return fSettings.SectionExists(aSection8); });
}

// Changes the local copy only, as the Write methods do; the service hears of it at the next Save.
void TGlyphraneSettingsNode::DeleteSection(const char16_t* aSection) {
    Keyed("DeleteSection", 0, aSection, nullptr, [&](const std::string& aSection8, const std::string&) {
        fSettings.DeleteSection(aSection8);
        return 0;
    });
}

void TGlyphraneSettingsNode::SaveChanges() {
    Save();
}

bool TGlyphraneSettingsNode::ReadBoolEx(const char16_t* aSection, const char16_t* aName, bool& aValue) {
    return Keyed("ReadBoolEx", false, aSection, aName,
                 [&](const std::string& aSection8, const std::string& aName8) {
                     return fSettings.ReadBoolEx(aSection8, aName8, aValue);
                 });
}

bool TGlyphraneSettingsNode::ReadFloatEx(const char16_t* aSection, const char16_t* aName, double& aValue) {
    return Keyed("ReadFloatEx", false, aSection, aName,
                 [&](const std::string& aSection8, const std::string& aName8) {
                     return fSettings.ReadFloatEx(aSection8, aName8, aValue);
                 });
}

bool TGlyphraneSettingsNode::ReadIntegerEx(const char16_t* aSection, const char16_t* aName, int32_t& aValue) {
    return Keyed("ReadIntegerEx", false, aSection, aName,
                 [&](const std::string& aSection8, const std::string& aName8) {
                     return fSettings.ReadIntegerEx(aSection8, aName8, aValue);
                 });
}

bool TGlyphraneSettingsNode::ReadInt64Ex(const char16_t* aSection, const char16_t* aName, int64_t& aValue) {
    return Keyed("ReadInt64Ex", false, aSection, aName,
                 [&](const std::string& aSection8, const std::string& aName8) {
                     return fSettings.ReadInt64Ex(aSection8, aName8, aValue);
                 });
}

// The default doubles as the output argument: it is returned as passed unless ReadBoolEx stores a
// found value in it. ReadFloat, ReadInteger and ReadInt64 work the same way.
bool TGlyphraneSettingsNode::ReadBool(const char16_t* aSection, const char16_t* aName, bool aDefault) {
    ReadBoolEx(aSection, aName, aDefault);
    return aDefault;
}

double TGlyphraneSettingsNode::ReadFloat(const char16_t* aSection, const char16_t* aName, double aDefault) {
    ReadFloatEx(aSection, aName, aDefault);
    return aDefault;
}

int32_t TGlyphraneSettingsNode::ReadInteger(const char16_t* aSection, const char16_t* aName,
                                            int32_t aDefault) {
    ReadIntegerEx(aSection, aName, aDefault);
    return aDefault;
}

int64_t TGlyphraneSettingsNode::ReadInt64(const char16_t* aSection, const char16_t* aName, int64_t aDefault) {
    ReadInt64Ex(aSection, aName, aDefault);
    return aDefault;
}

std::u16string TGlyphraneSettingsNode::ReadText(const char16_t* aSection, const char16_t* aName,
                                                bool& aFound) {
    // Set first because callers pass an uninitialised flag, and a lookup that raises must read as
    // not found.
    aFound = false;
    return Guarded("ReadString", std::u16string(), [&] {
        std::string value;
        aFound = Keyed("ReadString", false, aSection, aName,
                       [&](const std::string& aSection8, const std::string& aName8) {
                           return fSettings.ReadStringEx(aSection8, aName8, value);
                       });
        // Made after the lock is let go: a long text's conversion keeps nobody waiting.
        return aFound ? foundation::Utf8ToUtf16(value) : std::u16string();
    });
}

// Returns the number of UTF-16 units copied, or the negated length of a stored text that does not
// fit. With 12 units stored and room for 8 it returns -12 and leaves the buffer alone; a 12-unit
// default in the same buffer is cut to 8 and returns 8. No terminating zero is written.
int32_t TGlyphraneSettingsNode::ReadString(const char16_t* aSection, const char16_t* aName,
                                           const char16_t* aDefault, char16_t* aBuffer, int32_t aBufferLen) {
    bool found;
    std::u16string text = ReadText(aSection, aName, found);
    // A null buffer or a negative length counts as no room, so such a call asks for the length of
    // a stored text.
    const int32_t room = aBuffer ? std::max(aBufferLen, 0) : 0;
    // A stored value that does not fit is reported by its length, never replaced by the default.
    if (found && text.size() > size_t(room)) return -int32_t(std::min<size_t>(text.size(), INT32_MAX));
    if (!found) text = aDefault ? std::u16string(aDefault) : std::u16string();
    const size_t count = std::min(text.size(), size_t(room));
    if (count) std::memcpy(aBuffer, text.data(), count * 2);
    return int32_t(count);
}

// aLen is the room on entry and the text's length on exit. Room 8 for a stored 12 units gives
// false with aLen 12; a missing entry gives false with aLen unchanged. No terminating zero is
// added.
bool TGlyphraneSettingsNode::ReadStringEx(const char16_t* aSection, const char16_t* aName, char16_t* aBuffer,
                                          int32_t& aLen) {
    bool found;
    const std::u16string text = ReadText(aSection, aName, found);
    if (!found) return false;
    if (!aBuffer || aLen < 0 || text.size() > size_t(aLen)) {
        aLen = int32_t(std::min<size_t>(text.size(), INT32_MAX)); // the room it needs
        return false;
    }
    if (!text.empty()) std::memcpy(aBuffer, text.data(), text.size() * 2);
    aLen = int32_t(text.size());
    return true;
}

void TGlyphraneSettingsNode::WriteBool(const char16_t* aSection, const char16_t* aName, bool aValue) {
    Keyed("WriteBool", 0, aSection, aName, [&](const std::string& aSection8, const std::string& aName8) {
        fSettings.WriteBool(aSection8, aName8, aValue);
        return 0;
    });
}

void TGlyphraneSettingsNode::WriteInteger(const char16_t* aSection, const char16_t* aName, int32_t aValue) {
    Keyed("WriteInteger", 0, aSection, aName, [&](const std::string& aSection8, const std::string& aName8) {
        fSettings.WriteInteger(aSection8, aName8, aValue);
        return 0;
    });
}

void TGlyphraneSettingsNode::WriteInt64(const char16_t* aSection, const char16_t* aName, int64_t aValue) {
    Keyed("WriteInt64", 0, aSection, aName, [&](const std::string& aSection8, const std::string& aName8) {
        fSettings.WriteInt64(aSection8, aName8, aValue);
        return 0;
    });
}

void TGlyphraneSettingsNode::WriteFloat(const char16_t* aSection, const char16_t* aName, double aValue) {
    Keyed("WriteFloat", 0, aSection, aName, [&](const std::string& aSection8, const std::string& aName8) {
        fSettings.WriteFloat(aSection8, aName8, aValue);
        return 0;
    });
}

// The length is explicit, so aValue needs no terminator and zeros inside the text are kept. Null
// with length 0 writes an empty text; null with a positive length is refused.
void TGlyphraneSettingsNode::WriteString(const char16_t* aSection, const char16_t* aName,
                                         const char16_t* aValue, int32_t aLen) {
    if (aLen < 0 || (aLen > 0 && !aValue)) return LogError("Refused a string of %d units", {aLen});
    // The outer guard covers the conversion of the value, which is done before Keyed takes the
    // lock.
    Guarded("WriteString", 0, [&] {
        const std::string text =
            foundation::Utf16ToUtf8(std::u16string_view(aValue ? aValue : u"", size_t(aLen)));
        return Keyed("WriteString", 0, aSection, aName,
                     [&](const std::string& aSection8, const std::string& aName8) {
                         fSettings.WriteString(aSection8, aName8, text);
                         return 0;
                     });
    });
}

} // namespace clientlib
