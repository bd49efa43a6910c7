/*
 * Passes change notices from the service on to procedures the host has set, one procedure with its
 * user data per kind of notice. Creating the node sends the registration packet; from then on
 * RecvCommand picks the kind by the packet's tag, copies the matching record under fLock and calls
 * the procedure with no lock held. Most kinds are called straight from the receiving thread.
 * User-data notices instead pass through a heap ordered by packet number, which one thread at a
 * time empties. A kind without a procedure is dropped quietly.
 */
#include "clientlib/changenotifier.h"

#include "clientlib/requestnode.h"

#include <algorithm>

namespace clientlib {

using service::MakeTag;
using service::TVQKDXCommand;

// Stores only the factory; the node itself is made when a host first asks for its interface.
// RegisterNode throws without a registry, so ClientUnit must have handled ieInitialize before this
// runs.
void ChangeNotifierUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneChangeNotifierNode>,
                                            kChangeNotifierGuid);
}

TGlyphraneChangeNotifierNode::TGlyphraneChangeNotifierNode(service::TVQKDXCommandRouter* aRouter)
    : TFeatureNode(std::string("changenotifier"), MakeTag("CNOT"), aRouter) {
    // Sent during construction, before the host can have set a procedure, so a notice that arrives
    // early finds a null Method and is dropped.
    SendPacket(MakeTag("REGN"), TVQKDXCommand::CreateEmpty());
}

// aEvent is one of the node's own records. Both pointers are replaced under fLock, so a reader
// cannot pair a new procedure with old user data. A null aMethod switches the kind off.
void TGlyphraneChangeNotifierNode::Set(TEventRecord& aEvent, void* aUserData, void* aMethod,
                                       const char* aKind) {
    LogString("Setting %s notifier @0x%p with userdata @0x%p",
              {std::string(aKind), uint64_t(uintptr_t(aMethod)), uint64_t(uintptr_t(aUserData))});
    std::lock_guard<std::mutex> guard(fLock);
    aEvent = TEventRecord{aUserData, aMethod};
}

// Returns a copy so that the caller can run the host's procedure after the lock is gone; fLock is
// not recursive, and a procedure that calls a setter would otherwise deadlock. A record replaced
// just after the copy may still be called once more.
TEventRecord TGlyphraneChangeNotifierNode::Get(const TEventRecord& aEvent) {
    std::lock_guard<std::mutex> guard(fLock);
    return aEvent;
}

void TGlyphraneChangeNotifierNode::SetActiveChangedNotifier(void* aUserData, void* aMethod) {
    Set(fActiveChangedEvent, aUserData, aMethod, "active changed");
}
void TGlyphraneChangeNotifierNode::SetLibraryChangedNotifier(void* aUserData, void* aMethod) {
    Set(fLibraryChangedEvent, aUserData, aMethod, "library changed");
}
void TGlyphraneChangeNotifierNode::SetLibraryManagerChangedNotifier(void* aUserData, void* aMethod) {
    Set(fLibraryManagerChangedEvent, aUserData, aMethod, "library manager changed");
}
void TGlyphraneChangeNotifierNode::SetPluginManagerChangedNotifier(void* aUserData, void* aMethod) {
    Set(fPluginManagerChangedEvent, aUserData, aMethod, "plugin manager changed");
}
void TGlyphraneChangeNotifierNode::SetGroupChangedNotifier(void* aUserData, void* aMethod) {
    Set(fGroupChangedEvent, aUserData, aMethod, "group changed");
}
void TGlyphraneChangeNotifierNode::SetUserDataChangedNotifier(void* aUserData, void* aMethod) {
    Set(fUserDataChangedEvent, aUserData, aMethod, "userdata changed");
}
void TGlyphraneChangeNotifierNode::SetRegistryFixerChangedNotifier(void* aUserData, void* aMethod) {
    Set(fRegistryFixerChangedEvent, aUserData, aMethod, "registry fixer changed");
}
void TGlyphraneChangeNotifierNode::SetTagManagerChangedNotifier(void* aUserData, void* aMethod) {
    Set(fTagManagerChangedEvent, aUserData, aMethod, "tag manager changed");
}

void TGlyphraneChangeNotifierNode::RecvCommand(TVQKDXCommand* aCommand) {
    // Kinds whose procedure takes nothing but the user data. Pointers to members, unlike
    // addresses, let the one static table serve whichever node is receiving.
    struct TPlainKind {
        service::TVQKDXCommandSignature Tag;
        TEventRecord TGlyphraneChangeNotifierNode::*Event;
        const char* Line;
    };
    static const TPlainKind plain[] = {
        {MakeTag("ACHG"), &TGlyphraneChangeNotifierNode::fActiveChangedEvent,
         "Received active changed message"},
        {MakeTag("LCHG"), &TGlyphraneChangeNotifierNode::fLibraryChangedEvent,
         "Received library changed message"},
        {MakeTag("LMCH"), &TGlyphraneChangeNotifierNode::fLibraryManagerChangedEvent,
         "Received library manager changed message"},
        {MakeTag("PMCH"), &TGlyphraneChangeNotifierNode::fPluginManagerChangedEvent,
         "Received plugin manager changed message"},
        {MakeTag("TMCH"), &TGlyphraneChangeNotifierNode::fTagManagerChangedEvent,
         "Received tag manager changed message"},
    };
    const service::TVQKDXCommandSignature tag = aCommand->CommandSig();
    // Covers the host's procedures as well as the parsing, so an exception ends as a log line and
    // does not reach the thread that delivered the packet.
    try {
        for (const TPlainKind& kind : plain)
            if (kind.Tag == tag) {
                LogString(kind.Line);
                const TEventRecord event = Get(this->*kind.Event);
                if (event.Method) reinterpret_cast<TChangeProc>(event.Method)(event.UserData);
                return;
            }
        const TReplyReader reader(*aCommand);
        // Both kinds carry two 32-bit values at offsets 0 and 4, so a payload needs eight bytes;
        // one of six yields the first value, fails on the second and is dropped.
        if (tag == MakeTag("GCHG") || tag == MakeTag("FCHG")) {
            const bool group = tag == MakeTag("GCHG");
            LogString(group ? "Received group changed message" : "Received registry fixer changed message");
            uint32_t first = 0, second = 0;
            if (!reader.U32(0, first) || !reader.U32(4, second))
                return LogError("Dropped a change notice too short for its two values");
            const TEventRecord event = Get(group ? fGroupChangedEvent : fRegistryFixerChangedEvent);
            if (!event.Method) return;
            if (group)
                reinterpret_cast<TGroupChangeProc>(event.Method)(event.UserData, first, second);
            else
                reinterpret_cast<TRegistryFixerChangeProc>(event.Method)(event.UserData, first, second);
            return;
        }
        if (tag == MakeTag("UCHG")) {
            LogString("Received userdata changed message");
            return QueueUserDataChange(aCommand);
        }
    } catch (...) {
        return LogError("A change notifier procedure raised an exception");
    }
    // Reached only by a tag that matched no branch, since the handled ones return.
    UnknownCommand(aCommand);
}

void TGlyphraneChangeNotifierNode::QueueUserDataChange(const TVQKDXCommand* aCommand) {
    // Packet numbers grow by one per packet of the service's node; the difference orders them
    // across a wrap.
    auto earlier = [](const TUserDataNotice& a, const TUserDataNotice& b) {
        // With a = 3 and b = 0xFFFFFFFE the difference is 5, so b counts as earlier although its
        // number is larger. This holds while waiting numbers lie less than 2^31 apart.
        return int32_t(a.PacketId - b.PacketId) > 0; // a min-heap on the packet number
    };
    {
        std::lock_guard<std::mutex> guard(fNoticeLock);
        const uint8_t* data = aCommand->Data();
        // The payload is copied because the notice may wait here after RecvCommand has returned to
        // the packet's owner. Null data becomes an empty payload.
        fNotices.push_back({aCommand->SourcePID(),
                            std::string(reinterpret_cast<const char*>(data), data ? aCommand->DataSize() : 0)});
        std::push_heap(fNotices.begin(), fNotices.end(), earlier);
        // Another worker is handing notices over; it takes this one too, in its turn.
        if (fDelivering) return;
        fDelivering = true;
    }
    for (;;) {
        TUserDataNotice notice;
        {
            std::lock_guard<std::mutex> guard(fNoticeLock);
            // Finding the heap empty and clearing fDelivering happen under one lock. A thread
            // adding a notice therefore either is seen by this loop or finds the flag clear and
            // delivers itself; split in two, a notice could be left waiting.
            if (fNotices.empty()) {
                fDelivering = false;
                return;
            }
            // pop_heap moves the lowest packet number to the back, where it can be taken off the
            // vector.
            std::pop_heap(fNotices.begin(), fNotices.end(), earlier);
            notice = std::move(fNotices.back());
            fNotices.pop_back();
        }
        // Read anew for each notice, so a procedure changed during the handover applies from the
        // next one.
        const TEventRecord event = Get(fUserDataChangedEvent);
        if (!event.Method) continue;
        // An exception leaving the loop would keep fDelivering set, and later notices would queue
        // with nobody to deliver them.
        try {
            reinterpret_cast<TUserDataChangeProc>(event.Method)(
                event.UserData, reinterpret_cast<const uint8_t*>(notice.Payload.data()),
                uint32_t(notice.Payload.size()));
        } catch (...) {
            // The notices queued behind it are still handed over.
            LogError("A change notifier procedure raised an exception");
        }
    }
}

} // namespace clientlib
