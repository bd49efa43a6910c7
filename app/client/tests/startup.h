// Runs the program's start-up machine against a running service as the event loop would, until
// the point where the main window opens.
#pragma once

#include "app/client/client.h"
#include "app/client/starter.h"
#include "foundation/mainthread.h"

#include <chrono>
#include <string>
#include <thread>

namespace app::testing {

// True once the program would show its main window; aLastText gets the last status text.
inline bool StartUpAgainstTheService(TLettrixClient& aClient, std::string* aLastText = nullptr) {
    TLettrixStarter starter(aClient, nullptr);
    TStarterStatus last = ssOk;
    starter.OnStatus = [&](const std::string& aText, TStarterStatus aStatus) {
        last = aStatus;
        if (aLastText) *aLastText = aText;
    };
    starter.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && last != ssInvalidStep && last != ssFail &&
           last != ssOops) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(starter.Interval(), 50)));
        foundation::TMainThread::CheckSynchronize();
        starter.Timer();
    }
    return last == ssInvalidStep;
}

} // namespace app::testing
