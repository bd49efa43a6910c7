#include "service/nodes/settings.h"

#include "foundation/initializer.h"
#include "foundation/strings.h"

#include <unistd.h>

namespace service {

namespace {

void SettingsNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXSettingsNode>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(SettingsNodeUnit, 55);

// Reads a change form without keeping it anywhere, to learn what it touches.
class TScratchSettings : public TCustomSettings {
public:
    void SaveChanges() override {}
};

} // namespace

TVQKDXSettingsNode::TVQKDXSettingsNode(TPipeServerConnector& aManager, TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()), fSettings(&aService.GetModule<TServiceSettings>()) {
}

bool TVQKDXSettingsNode::IsServiceSection(const std::string& aName) {
    return foundation::SameText(aName, "system");
}

void TVQKDXSettingsNode::RecvCommand(TVQKDXCommand* aCommand) {
    const uint32_t tag = aCommand->CommandSig();
    if (tag == MakeTag("GSET")) {
        ReplySettings(aCommand, fSettings->Settings().GetSettingsData());
    } else if (tag == MakeTag("SSET")) {
        HandleSet(aCommand);
    } else {
        UnknownCommand(aCommand);
    }
}

bool TVQKDXSettingsNode::TryRecvInline(TVQKDXCommand* aCommand) {
    if (aCommand->CommandSig() != MakeTag("GSET")) return false;
    std::string data;
    if (!fSettings->Settings().TryGetSettingsData(data)) return false;
    ReplySettings(aCommand, data);
    return true;
}

void TVQKDXSettingsNode::ReplySettings(const TVQKDXCommand* aRequest, const std::string& aData) {
    TManagedRef<TVQKDXCommand> reply = TManagedRef<TVQKDXCommand>::Adopt(
        TVQKDXCommand::CreateCopyBuffer(aData.data(), uint32_t(aData.size())));
    Reply(MakeTag("GSET"), aRequest, reply.get());
}

bool TVQKDXSettingsNode::MayWriteSection(const std::string& aSection, const platform::TPeerCredentials& aPeer,
                                         uid_t aServiceUid) {
    if (!IsServiceSection(aSection)) return true;
    return aPeer.Valid && (aPeer.Uid == 0 || aPeer.Uid == aServiceUid);
}

void TVQKDXSettingsNode::HandleSet(TVQKDXCommand* aCommand) {
    const std::string data(reinterpret_cast<const char*>(aCommand->Data()), aCommand->DataSize());
    // The whole form is read before anything is applied: a malformed one changes nothing.
    TScratchSettings scratch;
    try {
        scratch.DeserializeDirty(data);
    } catch (const std::exception& e) {
        LogWarning("SSET refused, malformed settings: %s", {std::string(e.what())});
        return;
    }
    platform::TPeerCredentials peer;
    if (TVQKDXCommandRouter* router = Router()) router->GetPeerCredentials(aCommand->SourceCID(), peer);
    for (const auto& section : scratch.Sections())
        if (!MayWriteSection(section->Name(), peer, geteuid())) {
            LogWarning("SSET refused: connection %d may not change the service's section \"%s\"",
                       {aCommand->SourceCID(), section->Name()});
            return;
        }
    fSettings->Settings().DeserializeDirty(data);
}

} // namespace service
