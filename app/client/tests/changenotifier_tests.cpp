// Change notices from library threads reach the listeners on the main thread, one at a time.
#include "app/client/changenotifier.h"
#include "app/client/log.h"
#include "foundation/mainthread.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace app;

namespace {

// Two threads report a group change each through the notifier's static entry point, while the test
// thread, registered as the main one, serves synchronised calls. The listener records what it
// hears and on which thread. It uses no lock for that, since the calls are expected one at a time.
TEST(LettrixChangeNotifier, ConcurrentGroupChangesAreBroadcastInTurnOnTheMainThread) {
    SetLogSink([](const std::string&, const std::string&) {});
    foundation::TMainThread::SetId(platform::CurrentThreadId());
    TLettrixChangeNotifier notifier;
    std::vector<std::pair<uint32_t, uint32_t>> heard;
    std::atomic<int> inside{0};
    bool overlapped = false, offMain = false;
    const int id = notifier.GroupChange().Add([&](uint32_t aSource, uint32_t aDest) {
        // fetch_add returns the earlier value: 0 when alone, 1 if another call is still inside.
        overlapped = overlapped || inside.fetch_add(1) != 0;
        offMain = offMain || !foundation::TMainThread::IsCurrent();
        heard.push_back({aSource, aDest});
        --inside;
    });
    std::atomic<int> done{0};
    std::thread a([&] {
        TLettrixChangeNotifier::OnGroupChanged(&notifier, 1, 2);
        ++done;
    });
    std::thread b([&] {
        TLettrixChangeNotifier::OnGroupChanged(&notifier, 3, 4);
        ++done;
    });
    // Serving comes before the joins, as the notices need this thread to be delivered.
    while (done < 2)
        foundation::TMainThread::CheckSynchronize();
    a.join();
    b.join();
    // Either thread may be heard first.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {3, 4}}));
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(offMain);
    notifier.GroupChange().Remove(id);
    SetLogSink(nullptr);
}

} // namespace
