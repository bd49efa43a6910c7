// The utility's backup, restore and start-up work as a program of its own, without its window, so
// that the slow tests can kill a real process in the middle of it:
//   copytool backup <data> <vault> <parent> | restore <data> <vault> <backup> | start <data> <vault>
// Exit code 0 when the work completed, 1 when it failed (the reason on stderr), 2 on bad arguments.
#include "configutil/copyxxx.h"
#include "foundation/mainthread.h"
#include "foundation/restoreswap.h"
#include "platform/sync.h"

#include <cstdio>
#include <string>

namespace {

bool RunToEnd(foundation::TProgressThreadEx& aThread, const std::string&, bool) {
    bool finished = false;
    bool completed = false;
    aThread.SetOnFinished([&](foundation::TProgressThreadEx*, foundation::TProgressThreadState aState,
                              const std::string& aText) {
        completed = aState == foundation::TProgressThreadState::tfCompleted;
        if (!completed) std::fprintf(stderr, "%s\n", aText.c_str());
        finished = true;
    });
    aThread.Start();
    while (!finished) {
        foundation::TMainThread::QueueEvent().Wait(50);
        foundation::TMainThread::CheckSynchronize();
    }
    return completed;
}

} // namespace

int main(int argc, char** argv) {
    foundation::TMainThread::SetId(platform::CurrentThreadId());
    const std::string mode = argc > 1 ? argv[1] : "";
    std::string error;
    if (mode == "backup" && argc == 5)
        return configutil::CreateBackup(argv[2], argv[3], argv[4], RunToEnd, "20261229") ==
                       configutil::TCopyResult::crCompleted
                   ? 0
                   : 1;
    if (mode == "restore" && argc == 5) {
        if (configutil::RestoreBackup(argv[2], argv[3], argv[4], RunToEnd, &error) ==
            configutil::TCopyResult::crCompleted)
            return 0;
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (mode == "start" && argc == 4) {
        if (foundation::FinishInterruptedRestore(argv[2], argv[3], error)) return 0;
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "usage: copytool backup|restore|start <data> <vault> [<folder>]\n");
    return 2;
}
