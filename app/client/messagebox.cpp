#include "app/client/messagebox.h"

#include "app/client/log.h"

#include <mutex>

namespace app {

namespace {
std::mutex gLock;
TErrorBoxHandler gHandler;
} // namespace

TErrorBoxHandler SetErrorBoxHandler(TErrorBoxHandler aHandler) {
    std::lock_guard<std::mutex> lock(gLock);
    std::swap(gHandler, aHandler);
    return aHandler;
}

void ShowErrorBox(const std::string& aText) {
    TErrorBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(gLock);
        handler = gHandler;
    }
    if (handler)
        handler(aText);
    else
        Log("ErrorBox", aText);
}

} // namespace app
