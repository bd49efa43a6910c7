#include "proxy/mainform.h"

#include "foundation/exceptionhandler.h"
#include "foundation/mainthread.h"
#include "foundation/watchdog.h"
#include "clientlib/fontchangenotifier.h"
#include "proxy/log.h"
#include "proxy/messages.h"

#include <poll.h>

namespace proxy {

TMainForm::TMainForm(TPellmor::TTimings aTimings) {
    Log(kLogTag, "Pellmor started");
    foundation::TExceptionHandler::SetSilent(true);
    fEndpoint = std::make_unique<platform::TMessageEndpoint>(kPellmorWindowClass);
    if (!fEndpoint->Valid()) Log(kLogTag, "The message endpoint could not be opened");
    Log(kLogTag, "Creating application message hook");
    fVQAppMsgHook =
        std::make_unique<TVQAppMessageHook>([this](int32_t aW, int32_t aL) { OnVQAppMessage(aW, aL); });
    fVQAppMsgHook->Enable();
    Log(kLogTag, "Creating proxy client");
    fProxy = foundation::TThreadEx::Create<TPellmor>(aTimings);
    Log(kLogTag, "Starting...");
    fProxy->Start();
}

TMainForm::~TMainForm() {
    Log(kLogTag, "Pellmor shutting down");
    foundation::TExceptionHandler::SetClosing(true);
    // A shutdown that hangs ends the process.
    foundation::TWatchDog::WatchIt(true, 30000);
    Log(kLogTag, "Freeing application message hook");
    fVQAppMsgHook.reset();
    FreeProxy();
}

void TMainForm::FreeProxy() {
    if (!fProxy) return;
    Log(kLogTag, "Stopping proxy");
    fProxy->Terminate();
    fProxy->WaitFor(); // serves the proxy thread's synchronised calls meanwhile
    Log(kLogTag, "Proxy Stopped");
    Log(kLogTag, "Freeing proxy client");
    fProxy.reset();
}

void TMainForm::Close() {
    fCloseEvent.Set();
}

void TMainForm::OnVQAppMessage(int32_t aWParam, int32_t aLParam) {
    Log(kLogTag, "OnVQAppMessage");
    if (aWParam != kAnyProgram && aWParam != kCodeKDXP) return;
    if (aLParam == kCodeRERE) {
        foundation::TExceptionHandler::StoreException("Forced Error Report - ORVENDAL_LERRORREPORT");
    } else if (aLParam == kCodeCRSH) {
#ifndef NDEBUG
        if (fProxy) fProxy->ForceCrash();
#else
        Log(kLogTag, "Forced crashes exist only in debug builds");
#endif
    } else if (aLParam == kCodeSHTD && aWParam == kCodeKDXP) {
        Close();
    }
}

void TMainForm::Dispatch(const platform::TWindowMessage& aMessage) {
    if (aMessage.Msg == platform::WM_FONTCHANGE) {
        Log(kLogTag, "#-#-#-# WM_FONTCHANGE RECEIVED #-#-#-#");
        clientlib::TFontChangeNotifier::Dispatch();
        return;
    }
    fVQAppMsgHook->Handle(aMessage);
}

void TMainForm::Run(int aExtraFd) {
    platform::Event& queue = foundation::TMainThread::QueueEvent();
    for (;;) {
        pollfd fds[4] = {
            {fCloseEvent.Fd(), POLLIN, 0}, {queue.Fd(), POLLIN, 0}, {-1, POLLIN, 0}, {aExtraFd, POLLIN, 0}};
        if (fEndpoint->Valid()) fds[2].fd = fEndpoint->Fd();
        if (poll(fds, 4, 1000) < 0 && errno != EINTR) break;
        if (fds[0].revents || (aExtraFd >= 0 && fds[3].revents)) break;
        foundation::TMainThread::CheckSynchronize();
        if (fds[2].revents & POLLIN) {
            while (auto message = fEndpoint->Receive(0))
                Dispatch(*message);
        }
    }
}

} // namespace proxy
