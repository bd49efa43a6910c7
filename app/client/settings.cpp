/*
 * Adapts the service's settings store, which takes UTF-16 names and raw text buffers, to UTF-8
 * strings and plain values. Load obtains the store and hooks a change callback to it, Start
 * enables notifications and asks for the settings, and Unload takes the hook back before releasing
 * the store. With no store held, reads give the default or false and writes do nothing. A change
 * notice passes from the static callback to the main thread and on to a copy of the listener list.
 */
#include "app/client/settings.h"

#include "app/client/log.h"
#include "foundation/strings.h"
#include "foundation/threadex.h"

namespace app {

namespace {
using foundation::Utf8ToUtf16;
// Capacity of the first attempt in both string reads, in UTF-16 units and not bytes. ReadStringEx
// also compares the returned length with it.
constexpr int32_t kBufferUnits = 65535;
} // namespace

// The stored numbers are not the enum's own values, so a cast would pick the wrong quality: stored
// 2 means CLEARTYPE_QUALITY, whose enum value is 5. Zero and unknown numbers give DEFAULT_QUALITY.
TFontQuality QualityValueToFontQuality(int32_t aValue) {
    switch (aValue) {
    case 1:
        return NONANTIALIASED_QUALITY;
    case 2:
        return CLEARTYPE_QUALITY;
    case 3:
        return ANTIALIASED_QUALITY;
    default:
        return DEFAULT_QUALITY;
    }
}

// Must mirror QualityValueToFontQuality, or a value will not survive being written and read back.
// DRAFT_QUALITY and PROOF_QUALITY have no number: they become 0 and return as DEFAULT_QUALITY.
int32_t FontQualityToQualityValue(TFontQuality aQuality) {
    switch (aQuality) {
    case NONANTIALIASED_QUALITY:
        return 1;
    case CLEARTYPE_QUALITY:
        return 2;
    case ANTIALIASED_QUALITY:
        return 3;
    default:
        return 0;
    }
}

TLettrixSettings::~TLettrixSettings() {
    Unload();
}

void TLettrixSettings::Load(clientlib::IVQKDXClient* aClient) {
    ReleaseIntf(fSettings);
    if (!Ask(aClient, clientlib::kSettingsGuid, fSettings)) DependencyError(clientlib::kSettingsGuid);
    // The callback is a static function, so the object travels beside it as an untyped pointer.
    // Unload passes the same function and pointer to take the registration back.
    fSettings->RegisterNotifier(&SettingsChangedCallback, this);
}

void TLettrixSettings::Start() {
    if (!fSettings) return;
    // Enabled before the load is requested, so that a change reported by the load itself can
    // already reach the listeners.
    fSettings->SetNotificationsEnabled(true);
    fSettings->LoadSettings();
}

void TLettrixSettings::Unload() {
    if (!fSettings) return;
    // Has to come before the release, while there is still an interface to call; the registration
    // holds a raw pointer to this object.
    fSettings->UnregisterNotifier(&SettingsChangedCallback, this);
    ReleaseIntf(fSettings);
}

void TLettrixSettings::SettingsChangedCallback(void* aSelf) {
    auto* self = static_cast<TLettrixSettings*>(aSelf);
    foundation::TThreadEx::Synchronize([self] { self->CallListeners(); },
                                       "TLettrixSettings._SettingsChangedCallback");
}

// Calls the listeners from a copy, with the lock released: the mutex is not recursive, so a
// listener that registers or unregisters during its call would otherwise deadlock. A listener
// added meanwhile waits for the next change, and one removed meanwhile is still called in this
// round.
void TLettrixSettings::CallListeners() {
    std::vector<std::pair<int, TOnSettingsChange>> listeners;
    {
        std::lock_guard<std::mutex> lock(fListenersLock);
        listeners = fCallBacks;
    }
    for (size_t i = 0; i < listeners.size(); ++i) {
        try {
            listeners[i].second();
        } catch (const foundation::Exception& e) {
            // The index is the place in the copied list, not the registration id: with ids 1 and 3
            // left, a failure of id 3 is logged as index 1.
            Log(LogTag(), "TLettrixSettings.SettingsChangedCallback: callback at index " + std::to_string(i) +
                              " caused exception: " + e.Message());
        }
    }
}

// The id is taken and advanced under the list's lock, so two threads cannot get the same one.
// Removing a listener does not free its id for reuse.
int TLettrixSettings::RegisterNotifier(TOnSettingsChange aListener) {
    std::lock_guard<std::mutex> lock(fListenersLock);
    fCallBacks.emplace_back(fNextId, std::move(aListener));
    return fNextId++;
}

void TLettrixSettings::UnRegisterNotifier(int aId) {
    std::lock_guard<std::mutex> lock(fListenersLock);
    std::erase_if(fCallBacks, [&](const auto& l) { return l.first == aId; });
}

bool TLettrixSettings::SettingsLoaded() {
    return fSettings && fSettings->SettingsLoaded();
}

void TLettrixSettings::CheckLoaded(const char* aOperation) {
    if (!SettingsLoaded()) Log(LogTag(), std::string(aOperation) + ": Settings not loaded yet");
}

bool TLettrixSettings::ReadBool(const std::string& aSection, const std::string& aName, bool aDefault) {
    CheckLoaded("ReadBool");
    // With a store held, the default goes along and the store settles the result, even if
    // CheckLoaded has just logged. The converted names are temporaries that live until the end of
    // the full expression, so their pointers hold for this call and no longer.
    return fSettings
               ? fSettings->ReadBool(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aDefault)
               : aDefault;
}

double TLettrixSettings::ReadFloat(const std::string& aSection, const std::string& aName, double aDefault) {
    CheckLoaded("ReadFloat");
    return fSettings
               ? fSettings->ReadFloat(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aDefault)
               : aDefault;
}

int32_t TLettrixSettings::ReadInteger(const std::string& aSection, const std::string& aName,
                                      int32_t aDefault) {
    CheckLoaded("ReadInteger");
    return fSettings
               ? fSettings->ReadInteger(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aDefault)
               : aDefault;
}

int64_t TLettrixSettings::ReadInt64(const std::string& aSection, const std::string& aName, int64_t aDefault) {
    CheckLoaded("ReadInt64");
    return fSettings
               ? fSettings->ReadInt64(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aDefault)
               : aDefault;
}

std::string TLettrixSettings::ReadString(const std::string& aSection, const std::string& aName,
                                         const std::string& aDefault) {
    CheckLoaded("ReadString");
    if (!fSettings) return aDefault;
    const std::u16string section = Utf8ToUtf16(aSection), name = Utf8ToUtf16(aName),
                         def = Utf8ToUtf16(aDefault);
    // A stored text longer than the buffer is asked for again with room for all of it, so that
    // long values (dock layouts, sample lists) are never cut or replaced by the default.
    std::u16string buffer(kBufferUnits, u'\0');
    int32_t got =
        fSettings->ReadString(section.c_str(), name.c_str(), def.c_str(), buffer.data(), kBufferUnits);
    if (got < 0) {
        // A negative reply is the needed length: -70000 gives a buffer of 70001 units, one more
        // than the text. Widening to 64 bits first keeps the negation from overflowing int32_t.
        buffer.assign(size_t(-int64_t(got)) + 1, u'\0');
        got = fSettings->ReadString(section.c_str(), name.c_str(), def.c_str(), buffer.data(),
                                    int32_t(buffer.size()));
    }
    // Cuts off the zero-filled tail. Without the clamp, a negative count cast to size_t would ask
    // for an enormous string.
    buffer.resize(size_t(std::max<int32_t>(got, 0)));
    return foundation::Utf16ToUtf8(buffer);
}

bool TLettrixSettings::ReadStringEx(const std::string& aSection, const std::string& aName,
                                    std::string& aValue) {
    CheckLoaded("ReadStringEx");
    if (!fSettings) return false;
    const std::u16string section = Utf8ToUtf16(aSection), name = Utf8ToUtf16(aName);
    std::u16string buffer(kBufferUnits, u'\0');
    int32_t len = kBufferUnits;
    bool found = fSettings->ReadStringEx(section.c_str(), name.c_str(), buffer.data(), len);
    // len goes in as the capacity and comes back as the text's length, so "not found" with more
    // than 65535 means the value did not fit, and it is read again with room for it. Any other
    // "not found" returns false and leaves aValue untouched.
    if (!found && len > kBufferUnits) {
        buffer.assign(size_t(len) + 1, u'\0');
        len = int32_t(buffer.size());
        found = fSettings->ReadStringEx(section.c_str(), name.c_str(), buffer.data(), len);
    }
    if (!found) return false;
    buffer.resize(size_t(std::clamp<int32_t>(len, 0, int32_t(buffer.size()))));
    aValue = foundation::Utf16ToUtf8(buffer);
    return true;
}

TFontQuality TLettrixSettings::ReadQualityValue(const std::string& aSection, const std::string& aName,
                                                TFontQuality aDefault) {
    // The default passes through the number mapping too: CLEARTYPE_QUALITY goes in as 2 and comes
    // back unchanged, but DRAFT_QUALITY comes back as DEFAULT_QUALITY. A stored number such as 7
    // also gives DEFAULT_QUALITY, not aDefault.
    return QualityValueToFontQuality(ReadInteger(aSection, aName, FontQualityToQualityValue(aDefault)));
}

bool TLettrixSettings::SectionExists(const std::string& aSection) {
    CheckLoaded("SectionExists");
    return fSettings && fSettings->SectionExists(Utf8ToUtf16(aSection).c_str());
}

void TLettrixSettings::DeleteSection(const std::string& aSection) {
    if (fSettings) fSettings->DeleteSection(Utf8ToUtf16(aSection).c_str());
}

void TLettrixSettings::BeginUpdate() {
    if (fSettings) fSettings->BeginUpdate();
}

void TLettrixSettings::EndUpdate() {
    if (fSettings) fSettings->EndUpdate();
}

void TLettrixSettings::SaveChanges() {
    if (fSettings) fSettings->SaveChanges();
}

void TLettrixSettings::SetNotificationsEnabled(bool aValue) {
    // This is the switch that Start turns on, so a value set before Start is overridden there.
    if (fSettings) fSettings->SetNotificationsEnabled(aValue);
}

void TLettrixSettings::WriteBool(const std::string& aSection, const std::string& aName, bool aValue) {
    CheckLoaded("WriteBool");
    if (fSettings) fSettings->WriteBool(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aValue);
}

void TLettrixSettings::WriteInteger(const std::string& aSection, const std::string& aName, int32_t aValue) {
    CheckLoaded("WriteInteger");
    if (fSettings) fSettings->WriteInteger(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aValue);
}

void TLettrixSettings::WriteInt64(const std::string& aSection, const std::string& aName, int64_t aValue) {
    CheckLoaded("WriteInt64");
    if (fSettings) fSettings->WriteInt64(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aValue);
}

void TLettrixSettings::WriteFloat(const std::string& aSection, const std::string& aName, double aValue) {
    CheckLoaded("WriteFloat");
    if (fSettings) fSettings->WriteFloat(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aValue);
}

void TLettrixSettings::WriteString(const std::string& aSection, const std::string& aName,
                                   const std::string& aValue) {
    CheckLoaded("WriteString");
    if (!fSettings) return;
    // Kept in a variable because the pointer and the length must come from the same string. The
    // length counts UTF-16 units: "é" takes 2 bytes in aValue but counts as 1 here.
    const std::u16string value = Utf8ToUtf16(aValue);
    fSettings->WriteString(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), value.c_str(),
                           int32_t(value.size()));
}

void TLettrixSettings::WriteQualityValue(const std::string& aSection, const std::string& aName,
                                         TFontQuality aQuality) {
    WriteInteger(aSection, aName, FontQualityToQualityValue(aQuality));
}

// ---- typed reads that tell whether the value is stored

bool TLettrixSettings::ReadValueEx(const std::string& aSection, const std::string& aName, bool& aValue) {
    // Without a store the && stops first, so the result is false and aValue keeps its content.
    // Unlike the reads with a default, these overloads log nothing when called early.
    return fSettings &&
           fSettings->ReadBoolEx(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aValue);
}
bool TLettrixSettings::ReadValueEx(const std::string& aSection, const std::string& aName, double& aValue) {
    return fSettings &&
           fSettings->ReadFloatEx(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aValue);
}
bool TLettrixSettings::ReadValueEx(const std::string& aSection, const std::string& aName, int32_t& aValue) {
    return fSettings &&
           fSettings->ReadIntegerEx(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aValue);
}
bool TLettrixSettings::ReadValueEx(const std::string& aSection, const std::string& aName, int64_t& aValue) {
    return fSettings &&
           fSettings->ReadInt64Ex(Utf8ToUtf16(aSection).c_str(), Utf8ToUtf16(aName).c_str(), aValue);
}

// ---- TLettrixSettingsImpl

bool TLettrixSettingsImpl::ReadBoolEx(const std::string& aSection, const std::string& aName, bool& aValue) {
    // The type of aValue selects the ReadValueEx overload, here and in the three numeric reads
    // below, so changing a parameter's type changes which store call is made.
    return fSettings.ReadValueEx(aSection, aName, aValue);
}
bool TLettrixSettingsImpl::ReadFloatEx(const std::string& aSection, const std::string& aName,
                                       double& aValue) {
    return fSettings.ReadValueEx(aSection, aName, aValue);
}
bool TLettrixSettingsImpl::ReadInt64Ex(const std::string& aSection, const std::string& aName,
                                       int64_t& aValue) {
    return fSettings.ReadValueEx(aSection, aName, aValue);
}
bool TLettrixSettingsImpl::ReadIntegerEx(const std::string& aSection, const std::string& aName,
                                         int32_t& aValue) {
    return fSettings.ReadValueEx(aSection, aName, aValue);
}
bool TLettrixSettingsImpl::ReadStringEx(const std::string& aSection, const std::string& aName,
                                        std::string& aValue) {
    return fSettings.ReadStringEx(aSection, aName, aValue);
}
bool TLettrixSettingsImpl::SectionExists(const std::string& aName) {
    return fSettings.SectionExists(aName);
}
void TLettrixSettingsImpl::DeleteSection(const std::string& aSection) {
    fSettings.DeleteSection(aSection);
}
void TLettrixSettingsImpl::BeginUpdate() {
    fSettings.BeginUpdate();
}
void TLettrixSettingsImpl::EndUpdate() {
    fSettings.EndUpdate();
}
void TLettrixSettingsImpl::WriteBool(const std::string& aSection, const std::string& aName, bool aValue) {
    fSettings.WriteBool(aSection, aName, aValue);
}
void TLettrixSettingsImpl::WriteFloat(const std::string& aSection, const std::string& aName, double aValue) {
    fSettings.WriteFloat(aSection, aName, aValue);
}
void TLettrixSettingsImpl::WriteInt64(const std::string& aSection, const std::string& aName, int64_t aValue) {
    fSettings.WriteInt64(aSection, aName, aValue);
}
void TLettrixSettingsImpl::WriteInteger(const std::string& aSection, const std::string& aName,
                                        int32_t aValue) {
    fSettings.WriteInteger(aSection, aName, aValue);
}
void TLettrixSettingsImpl::WriteString(const std::string& aSection, const std::string& aName,
                                       const std::string& aValue) {
    fSettings.WriteString(aSection, aName, aValue);
}

} // namespace app
