// A handler that only logs what passes a socket; a diagnostic aid.
#pragma once

#include "service/protocol/sockets.h"

namespace service {

// It declares no fields of its own, so lines of several sockets are told apart only by the id they
// start with.
class TVQKDXCommandSniffer : public TVQKDXSocketEventHandler {
public:
    FOUNDATION_CLASS(TVQKDXCommandSniffer);
    int GetLogTag() const override;
    // The implementation leaves aHandled as it came, so logging a packet never marks it as
    // handled.
    bool ISocketReadComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand, bool& aHandled) override;
    bool ISocketWriteComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand, bool& aHandled) override;
    void ISocketDestroying(TVQKDXCommandSocket* aSocket) override;
    void ISocketDisconnected(TVQKDXCommandSocket* aSocket) override;
    void ISocketPrimaryHandler(TVQKDXCommandSocket* aSocket) override;
    void ISocketTimeOut(TVQKDXCommandSocket* aSocket, bool& aHandled, bool& aFlag) override;
};

} // namespace service
