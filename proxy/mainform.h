// The proxy's hidden application window: its message loop receives the session's messages (font
// changes, the control message) and the proxy thread's synchronised calls, and runs the proxy
// thread until closed.
#pragma once

#include "platform/messages.h"
#include "platform/sync.h"
#include "proxy/main.h"
#include "proxy/messagehook.h"

#include <atomic>
#include <memory>

namespace proxy {

class TMainForm {
public:
    static constexpr const char* kLogTag = "Pellmor";

    explicit TMainForm(TPellmor::TTimings aTimings = {});
    ~TMainForm();
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Runs the message loop until the form closes. aExtraFd (when >= 0) closes it when readable.
    void Run(int aExtraFd = -1);
    // Closes the form from any thread; the loop ends and the proxy stops.
    void Close();
    void OnVQAppMessage(int32_t aWParam, int32_t aLParam);
    // One message of the window, as the loop hands it on.
    void Dispatch(const platform::TWindowMessage& aMessage);

private:
    void FreeProxy();

    platform::Event fCloseEvent{true, false};
    std::unique_ptr<platform::TMessageEndpoint> fEndpoint;
    std::unique_ptr<TVQAppMessageHook> fVQAppMsgHook;
    foundation::TThreadExPtr<TPellmor> fProxy;
};

} // namespace proxy
