// The change notifier node: registers the client for the service's change notices and calls the
// host's procedure of each kind of notice.
#pragma once

#include "clientlib/client.h"

#include <mutex>
#include <string>
#include <vector>

namespace clientlib {

struct TEventRecord {
    void* UserData = nullptr;
    void* Method = nullptr;
};

class TGlyphraneChangeNotifierNode : public TFeatureNode<IGlyphraneChangeNotifier> {
public:
    explicit TGlyphraneChangeNotifierNode(service::TVQKDXCommandRouter* aRouter);
    FOUNDATION_CLASS(TGlyphraneChangeNotifierNode);
    int GetLogTag() const override { return RegLogTag("Nodes.ChangeNotifier"); }

    void SetActiveChangedNotifier(void* aUserData, void* aMethod) override;
    void SetLibraryChangedNotifier(void* aUserData, void* aMethod) override;
    void SetLibraryManagerChangedNotifier(void* aUserData, void* aMethod) override;
    void SetPluginManagerChangedNotifier(void* aUserData, void* aMethod) override;
    void SetGroupChangedNotifier(void* aUserData, void* aMethod) override;
    void SetUserDataChangedNotifier(void* aUserData, void* aMethod) override;
    void SetRegistryFixerChangedNotifier(void* aUserData, void* aMethod) override;
    void SetTagManagerChangedNotifier(void* aUserData, void* aMethod) override;

    void RecvCommand(service::TVQKDXCommand* aCommand) override;

private:
    void Set(TEventRecord& aEvent, void* aUserData, void* aMethod, const char* aKind);
    TEventRecord Get(const TEventRecord& aEvent);
    void QueueUserDataChange(const service::TVQKDXCommand* aCommand);

    struct TUserDataNotice {
        uint32_t PacketId;
        std::string Payload;
    };

    std::mutex fLock; // the user data and procedure of a kind change together
    TEventRecord fActiveChangedEvent, fLibraryChangedEvent, fGroupChangedEvent, fUserDataChangedEvent,
        fLibraryManagerChangedEvent, fPluginManagerChangedEvent, fRegistryFixerChangedEvent,
        fTagManagerChangedEvent;
    // User-data notices carry the new values, so the host must hear them in the order the service
    // sent them; the router's workers may hand them over in another. They wait here, by the
    // service's packet number, for the one worker that is handing them to the host.
    std::mutex fNoticeLock;
    std::vector<TUserDataNotice> fNotices;
    bool fDelivering = false;
};

void ChangeNotifierUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
