/*
 * Keeps the service informed of the fonts one session sees. RecvCommand turns the service's SCHG
 * into SetActive, which reports at once, and its BRDC into a broadcast under a new update id.
 * Reports start from a host's call, from activation or from the monitor's own polling thread, and
 * all go through WMFontChangeReceived of the monitor, which sends nothing until the monitor is
 * active. The threads share fEnum, used under its own lock, and the atomics fActive and fUpdateId.
 */
#include "clientlib/fontstatusmonitor.h"

#include "clientlib/requestnode.h"
#include "platform/fonts.h"
#include "platform/system.h"

#include <cstring>

namespace clientlib {

using service::MakeTag;
using service::TVQKDXCommand;

namespace {
// One value for all monitors, in milliseconds. Execute reads it anew before each wait, so a change
// does not shorten a wait already begun.
std::atomic<uint32_t> gCheckInterval{20000};
}

void FontStatusMonitorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneFontStatusMonitorNode>,
                                            kFontStatusMonitorGuid);
}

// ---- TGlyphraneLoadedMonitor ----

TGlyphraneLoadedMonitor::TGlyphraneLoadedMonitor(TGlyphraneFontStatusMonitorNode* aNode,
                                                 TFontEnumerator aEnumerator)
    : foundation::TThreadEx(std::string("TGlyphraneLoadedMonitor"), false), fEnum(std::move(aEnumerator)),
      fNode(aNode) {}

void TGlyphraneLoadedMonitor::SetCheckInterval(uint32_t aMilliseconds) {
    gCheckInterval.store(aMilliseconds);
}

// The flag is set before the report, because WMFontChangeReceived returns early while it is false.
// Activation thus always tries to send a first list, even if no font has changed.
void TGlyphraneLoadedMonitor::SetActive(bool aActive) {
    fActive.store(aActive);
    if (!aActive) return;
    LogString("Service is telling me i'm responsible for sending WM_FontChange !");
    WMFontChangeReceived();
}

void TGlyphraneLoadedMonitor::WMFontChangeReceived() {
    if (!fActive.load()) return LogString("WM_FONTCHANGE received, but i'm not active! - Ignoring");
    const int32_t updateId = fUpdateId.load();
    LogString("WM_FONTCHANGE received and i'm active! - Notifying service - Current UpdateId = %d!",
              {updateId});
    // Held until the packet is handed over, so that reports from different threads cannot mix
    // their refreshes or overtake each other with an older list.
    std::lock_guard<std::recursive_mutex> guard(fEnum);
    fEnum.Refresh();
    // The user this process runs as, never a name the service or a peer gave.
    fEnum.SetUserSid(platform::CurrentUserName());
    const std::string data = SerializeFontList(fEnum, updateId);
    fNode->SendPacket(MakeTag("LFLS"), TGlyphraneVQKDXClientNode::NewPacket(data.data(), data.size()));
}

void TGlyphraneLoadedMonitor::WMFontChangeBroadcast(int32_t aUpdateId) {
    LogString("Broadcasting WM_FONTCHANGE with UpdateId \"%d\"", {aUpdateId});
    // Stored before the broadcast, so that a report the broadcast sets off already carries the new
    // id: after a BRDC with 7, the next LFLS is serialized with 7.
    fUpdateId.store(aUpdateId);
    platform::BroadcastFontChange();
}

void TGlyphraneLoadedMonitor::TerminatedSet() {
    // Ends the wait in Execute at once; otherwise stopping the thread could take a whole check
    // interval, 20 seconds by default.
    fWakeEvent.Signal();
}

void TGlyphraneLoadedMonitor::Execute() {
    while (!Terminated()) {
        // Returns on the interval or on the signal from TerminatedSet, hence the second look at
        // Terminated before any work.
        fWakeEvent.WaitFor(gCheckInterval.load());
        if (Terminated()) return;
        if (!fActive.load()) continue;
        bool changed;
        {
            std::lock_guard<std::recursive_mutex> guard(fEnum);
            // Refresh replaces the list the hash is taken from, so the old hash must be read
            // first. A change already reported through WMFontChangeReceived has refreshed fEnum
            // too, and is not found again here.
            const uint32_t before = fEnum.Hash();
            fEnum.Refresh();
            changed = fEnum.Hash() != before;
        }
        if (!changed) continue;
        LogString("EnumFont change detected without receiving a proper WM_FONTCHANGE, notifying service!");
        // An exception leaving Execute would end the polling, so a failed report is only logged
        // and the loop goes on.
        try {
            WMFontChangeReceived();
        } catch (const std::exception& e) {
            LogError("Reporting the session's fonts failed: %s", {std::string(e.what())});
        }
    }
}

// ---- TGlyphraneFontStatusMonitorNode ----

TGlyphraneFontStatusMonitorNode::TGlyphraneFontStatusMonitorNode(service::TVQKDXCommandRouter* aRouter,
                                                                 TFontEnumerator aEnumerator)
    : TFeatureNode(std::string("fontstatusmonitor"), MakeTag("FSMN"), aRouter),
      fLoadedMonitor(foundation::TThreadEx::Create<TGlyphraneLoadedMonitor>(this, std::move(aEnumerator))) {}

TGlyphraneFontStatusMonitorNode::~TGlyphraneFontStatusMonitorNode() {
    // The thread sends through this node, so it ends first.
    fLoadedMonitor.reset();
}

void TGlyphraneFontStatusMonitorNode::SupportWMFontChange() {
    try {
        LogString("Letting service know I support WMFontChange passthrough");
        SendPacket(MakeTag("SCHG"), TVQKDXCommand::CreateEmpty());
    } catch (const std::exception& e) {
        LogError("SupportWMFontChange failed: %s", {std::string(e.what())});
    }
}

void TGlyphraneFontStatusMonitorNode::WMFontChangeReceived() {
    try {
        fLoadedMonitor->WMFontChangeReceived();
    } catch (const std::exception& e) {
        LogError("WMFontChangeReceived failed: %s", {std::string(e.what())});
    }
}

void TGlyphraneFontStatusMonitorNode::RecvCommand(TVQKDXCommand* aCommand) {
    const service::TVQKDXCommandSignature tag = aCommand->CommandSig();
    try {
        if (tag == MakeTag("BRDC")) {
            // Exactly the update id; any other size is not the service's.
            if (aCommand->DataSize() != 4) return LogWarning("Ignored a BRDC of the wrong size");
            int32_t updateId;
            // Copied rather than cast, as the payload need not be aligned for an int32_t.
            std::memcpy(&updateId, aCommand->Data(), 4);
            return fLoadedMonitor->WMFontChangeBroadcast(updateId);
        }
        // The same tag the node sends in SupportWMFontChange; coming from the service it makes
        // this session's monitor the active one. No command handled here turns it off again.
        if (tag == MakeTag("SCHG")) return fLoadedMonitor->SetActive(true);
    } catch (const std::exception& e) {
        return LogError("Handling %s failed: %s", {aCommand->CommandTagAsString(), std::string(e.what())});
    }
    UnknownCommand(aCommand);
}

} // namespace clientlib
