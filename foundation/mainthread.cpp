#include "foundation/mainthread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace foundation {

namespace {
struct TQueuedCall {
    const std::function<void()>* call;
    std::exception_ptr failure;
    bool done = false;
};

struct TQueue {
    std::mutex lock;
    std::condition_variable done;
    std::deque<TQueuedCall*> calls;
    std::function<void()> wakeHook;
    platform::Event event{true, false};
};

// Never freed: threads may still synchronise while the program's statics are destroyed.
TQueue& Queue() {
    static TQueue* queue = new TQueue();
    return *queue;
}

std::atomic<uint32_t>& MainId() {
    static std::atomic<uint32_t> id{platform::CurrentThreadId()};
    return id;
}

// Taken while the program starts, on the thread that starts it.
[[maybe_unused]] const uint32_t gStartThread = MainId().load();
} // namespace

uint32_t TMainThread::Id() {
    return MainId().load();
}
void TMainThread::SetId(uint32_t aThreadId) {
    MainId().store(aThreadId);
}
bool TMainThread::IsCurrent() {
    return Id() != 0 && Id() == platform::CurrentThreadId();
}

platform::Event& TMainThread::QueueEvent() {
    return Queue().event;
}

void TMainThread::SetWakeHook(std::function<void()> aHook) {
    TQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.lock);
    q.wakeHook = std::move(aHook);
}

void TMainThread::Call(const std::function<void()>& aCall) {
    if (IsCurrent()) {
        aCall();
        return;
    }
    TQueue& q = Queue();
    TQueuedCall item{&aCall, nullptr};
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(q.lock);
        q.calls.push_back(&item);
        q.event.Set();
        hook = q.wakeHook;
    }
    if (hook) hook();
    std::unique_lock<std::mutex> lock(q.lock);
    q.done.wait(lock, [&] { return item.done; });
    if (item.failure) std::rethrow_exception(item.failure);
}

bool TMainThread::CheckSynchronize() {
    TQueue& q = Queue();
    bool ran = false;
    for (;;) {
        TQueuedCall* item;
        {
            std::lock_guard<std::mutex> lock(q.lock);
            if (q.calls.empty()) {
                q.event.Reset();
                return ran;
            }
            item = q.calls.front();
            q.calls.pop_front();
        }
        try {
            (*item->call)();
        } catch (...) {
            item->failure = std::current_exception();
        }
        ran = true;
        {
            std::lock_guard<std::mutex> lock(q.lock);
            item->done = true;
        }
        q.done.notify_all();
    }
}

} // namespace foundation
