// The change notifier node: registers the client for the service's change notices and calls the
// host's procedure of each kind of notice.
#pragma once

#include "clientlib/client.h"

#include <mutex>

namespace clientlib {

struct TEventRecord {
    void* UserData = nullptr;
    void* Method = nullptr;
};

class TGlyphraneChangeNotifierNode : public TFeatureNode<IGlyphraneChangeNotifier> {
public:
    explicit TGlyphraneChangeNotifierNode(service::TVQKDXCommandRouter* aRouter);
    const char* ClassName() const override { return "TGlyphraneChangeNotifierNode"; }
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

    std::mutex fLock; // the user data and procedure of a kind change together
    TEventRecord fActiveChangedEvent, fLibraryChangedEvent, fGroupChangedEvent, fUserDataChangedEvent,
        fLibraryManagerChangedEvent, fPluginManagerChangedEvent, fRegistryFixerChangedEvent,
        fTagManagerChangedEvent;
};

void ChangeNotifierUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
