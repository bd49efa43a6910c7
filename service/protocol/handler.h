// What a command socket tells the objects that handle its traffic, and their base class.
#pragma once

#include "foundation/exceptions.h"

namespace service {

class TVQKDXCommand;
class TVQKDXCommandSocket;

class IVQKDXSocketEventHandler {
public:
    virtual ~IVQKDXSocketEventHandler() = default;
    // A whole packet arrived. aHandled stops the chain; the result says whether to read on.
    virtual bool ISocketReadComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand,
                                     bool& aHandled) = 0;
    // A packet was written; the result says whether to send the next one.
    virtual bool ISocketWriteComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand,
                                      bool& aHandled) = 0;
    virtual void ISocketDestroying(TVQKDXCommandSocket* aSocket) = 0;
    virtual void ISocketDisconnected(TVQKDXCommandSocket* aSocket) = 0;
    virtual void ISocketPrimaryHandler(TVQKDXCommandSocket* aSocket) = 0;
    virtual void ISocketTimeOut(TVQKDXCommandSocket* aSocket, bool& aHandled, bool& aFlag) = 0;
};

class TVQKDXSocketEventHandler : public foundation::TIObjectEx, public IVQKDXSocketEventHandler {
public:
    FOUNDATION_CLASS(TVQKDXSocketEventHandler);
    bool ISocketReadComplete(TVQKDXCommandSocket*, TVQKDXCommand*, bool&) override { return false; }
    bool ISocketWriteComplete(TVQKDXCommandSocket*, TVQKDXCommand*, bool&) override { return false; }
    void ISocketDestroying(TVQKDXCommandSocket* aSocket) override;
    void ISocketDisconnected(TVQKDXCommandSocket*) override {}
    void ISocketPrimaryHandler(TVQKDXCommandSocket*) override {}
    void ISocketTimeOut(TVQKDXCommandSocket*, bool&, bool&) override {}
};

} // namespace service
