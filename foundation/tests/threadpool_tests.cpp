#include "foundation/threadpool.h"

#include "foundation/testing/jobgate.h"
#include "foundation/testing/waituntil.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace foundation;

namespace {
// Jobs still waiting for the collector when a test ends keep their log alive.
class TLog : public std::enable_shared_from_this<TLog> {
public:
    void Add(const std::string& aEntry) {
        std::lock_guard<std::mutex> lock(fLock);
        fEntries.push_back(aEntry);
    }
    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> lock(fLock);
        return fEntries;
    }
    std::atomic<int> freed{0};

private:
    std::mutex fLock;
    std::vector<std::string> fEntries;
};

class TNamedJob : public TPoolJob {
public:
    TNamedJob(std::string aName, TLog& aLog, bool aRaise = false)
        : fName(std::move(aName)), fLog(aLog.shared_from_this()), fRaise(aRaise) {}
    ~TNamedJob() override { ++fLog->freed; }
    const std::string& Name() const { return fName; }
    void BeforeExecute(uint32_t) override { fLog->Add("before " + fName); }
    void Execute(uint32_t aWorkerId) override {
        fLog->Add("run " + fName + " on " + std::to_string(aWorkerId));
        if (fRaise) throw Exception("job " + fName + " failed");
    }
    void AfterExecute(uint32_t) override { fLog->Add("after " + fName); }

private:
    std::string fName;
    std::shared_ptr<TLog> fLog;
    bool fRaise;
};

class TRecordingPool : public TThreadPool {
public:
    TRecordingPool(uint32_t aSize, TLog& aLog, bool aAutoStart = false) : TThreadPool(aSize, 0), fLog(aLog) {
        fAutoStart = aAutoStart;
    }
    FOUNDATION_CLASS(TRecordingPool);
    bool JobCanStart(TPoolJob&) override { return canStart; }

    TEventObject finished{"finished", false, true};
    std::atomic<bool> canStart{true};

protected:
    static const std::string& NameOf(const TPoolJob& aJob) {
        return static_cast<const TNamedJob&>(aJob).Name();
    }
    void PoolStarted() override { fLog.Add("started"); }
    void PoolFinished() override {
        fLog.Add("finished");
        finished.Signal();
    }
    void PoolStopped() override { fLog.Add("stopped"); }
    void JobFinished(std::unique_ptr<TPoolJob> aJob) override {
        fLog.Add("done " + NameOf(*aJob));
        TThreadPool::JobFinished(std::move(aJob));
    }
    void JobRefused(std::unique_ptr<TPoolJob> aJob) override {
        fLog.Add("refused " + NameOf(*aJob));
        TThreadPool::JobRefused(std::move(aJob));
    }
    void JobDiscarded(std::unique_ptr<TPoolJob> aJob) override {
        fLog.Add("discarded " + NameOf(*aJob));
        TThreadPool::JobDiscarded(std::move(aJob));
    }

protected:
    TLog& fLog;
};

// Logs each activation; an activation on the gated thread waits for the gate first, as a caller
// that is slow between queueing its job and activating the pool would.
class TActivatingPool : public TRecordingPool {
public:
    using TRecordingPool::TRecordingPool;
    FOUNDATION_CLASS(TActivatingPool);
    std::atomic<std::thread::id> gatedThread{};
    TEventObject gate{"gate", false, false};

protected:
    void DoPoolActivated() override {
        if (std::this_thread::get_id() == gatedThread.load()) gate.WaitFor(20000);
        fLog.Add("activated");
    }
};

std::vector<std::string> Only(const std::vector<std::string>& aEntries, const std::string& aPrefix) {
    std::vector<std::string> result;
    for (const auto& e : aEntries)
        if (e.rfind(aPrefix, 0) == 0) result.push_back(e);
    return result;
}

bool HasRow(const std::string& aThreadName) {
    std::vector<std::string> lines;
    GlobalThreadList().Output(lines);
    for (const auto& line : lines)
        if (line.find(" : " + aThreadName + " - ") != std::string::npos) return true;
    return false;
}
} // namespace

TEST(ThreadPool, NewestJobRunsFirstAndInsertedJobLastOnlyAfterStartPool) {
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    auto pool = TThreadEx::Create<TRecordingPool>(1, log);
    for (const char* name : {"A", "B", "C"})
        pool->AddJob(std::make_unique<TNamedJob>(name, log));
    pool->InsertJob(std::make_unique<TNamedJob>("D", log));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(log.Entries().empty()) << "without auto start, queued jobs wait for StartPool";
    EXPECT_EQ(pool->JobCount(), 4u);

    pool->StartPool();
    ASSERT_TRUE(pool->finished.WaitFor(20000));
    EXPECT_EQ(Only(log.Entries(), "run "),
              (std::vector<std::string>{"run C on 0", "run B on 0", "run A on 0", "run D on 0"}));
    EXPECT_EQ(log.Entries().front(), "started");
    EXPECT_EQ(log.Entries().back(), "finished");
    EXPECT_FALSE(pool->Started());
    EXPECT_TRUE(
        foundation::testing::WaitUntil([&] { return log.freed.load() == 4; }, std::chrono::seconds(20)))
        << "finished jobs go to the collector";
}

TEST(ThreadPool, RaisingJobStillGetsItsHooksAndAnErrorReport) {
    testsupport::ReportCollector reports;
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    auto pool = TThreadEx::Create<TRecordingPool>(1, log, true);
    pool->AddJob(std::make_unique<TNamedJob>("X", log, true));
    ASSERT_TRUE(pool->finished.WaitFor(20000));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"started", "before X", "run X on 0", "after X",
                                                       "done X", "finished"}));
    EXPECT_EQ(reports.Reports(), std::vector<std::string>{"Exception: job X failed"});

    pool->AddJob(std::make_unique<TNamedJob>("Y", log));
    ASSERT_TRUE(pool->finished.WaitFor(20000));
    EXPECT_EQ(Only(log.Entries(), "done "), (std::vector<std::string>{"done X", "done Y"}))
        << "the worker goes on";
}

TEST(ThreadPool, RefusedJobsAreFreedAndTheBatchEnds) {
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    auto pool = TThreadEx::Create<TRecordingPool>(2, log);
    pool->canStart = false;
    TPoolJobList jobs;
    for (const char* name : {"A", "B", "C"})
        jobs.push_back(std::make_unique<TNamedJob>(name, log));
    pool->AddJobs(std::move(jobs));
    pool->StartPool();
    ASSERT_TRUE(pool->finished.WaitFor(20000));
    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{"started", "refused C", "refused B", "refused A", "finished"}));
    EXPECT_TRUE(
        foundation::testing::WaitUntil([&] { return log.freed.load() == 3; }, std::chrono::seconds(20)));
}

TEST(ThreadPool, DestroyingDiscardsQueuedJobsInQueueOrder) {
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    auto pool = TThreadEx::Create<TRecordingPool>(2, log);
    for (const char* name : {"A", "B", "C"})
        pool->AddJob(std::make_unique<TNamedJob>(name, log));
    pool.reset();
    EXPECT_EQ(Only(log.Entries(), "discarded "),
              (std::vector<std::string>{"discarded A", "discarded B", "discarded C"}));
    EXPECT_TRUE(Only(log.Entries(), "run ").empty());
    EXPECT_TRUE(
        foundation::testing::WaitUntil([&] { return log.freed.load() == 3; }, std::chrono::seconds(20)));
}

TEST(ThreadPool, WorkersAreNamedAfterThePoolClass) {
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    auto pool = TThreadEx::Create<TRecordingPool>(2, log, true);
    pool->AddJob(std::make_unique<TNamedJob>("A", log));
    ASSERT_TRUE(pool->finished.WaitFor(20000));
    EXPECT_EQ(pool->Name(), "TRecordingPool");
    EXPECT_TRUE(foundation::testing::WaitUntil([] { return HasRow("TRecordingPool:TPoolWorker(1)"); },
                                               std::chrono::seconds(20)));
    EXPECT_TRUE(HasRow("TRecordingPool:TPoolWorker(0)"));
}

TEST(ThreadPool, SizeIsFixedAndLimitedTo62Workers) {
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    auto pool = TThreadEx::Create<TRecordingPool>(62, log);
    EXPECT_EQ(pool->PoolSize(), 62u);
    struct Case {
        uint32_t size;
        const char* message;
    };
    for (const Case& c : {Case{0, "SetPoolSize: Pool size cannot be 0"},
                          Case{4, "SetPoolSize: Threadpool does not support dynamic size yet"}}) {
        try {
            pool->SetPoolSize(c.size);
            ADD_FAILURE() << c.size;
        } catch (const EThreadPoolException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    pool.reset();
    EXPECT_THROW(TThreadEx::Create<TRecordingPool>(63, log), EEventListException);
}

TEST(ThreadPool, EveryActivationIsAnsweredByPoolFinished) {
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    auto pool = TThreadEx::Create<TActivatingPool>(1, log, true);
    // Nothing queued: the activation ends at once, without a batch.
    pool->StartPool();
    ASSERT_TRUE(pool->finished.WaitFor(20000));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"activated", "finished"}));

    // An empty list changes nothing and does not activate the pool.
    pool->AddJobs({});
    pool->AddJob(std::make_unique<TNamedJob>("A", log));
    ASSERT_TRUE(pool->finished.WaitFor(20000));
    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{"activated", "finished", "activated", "started", "before A",
                                        "run A on 0", "after A", "done A", "finished"}));
}

TEST(ThreadPool, ActivationAfterItsJobAlreadyRanStillFinishes) {
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    auto pool = TThreadEx::Create<TActivatingPool>(1, log, true);
    // The job is queued, but its caller activates the pool only after the pool has run it: a pool
    // already busy with another batch takes it, or the caller's thread was slow.
    std::thread caller([&] {
        pool->gatedThread = std::this_thread::get_id();
        pool->AddJob(std::make_unique<TNamedJob>("A", log));
    });
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return pool->JobCount() == 1; }, std::chrono::seconds(20)));
    pool->StartPool();
    ASSERT_TRUE(pool->finished.WaitFor(20000));
    ASSERT_EQ(Only(log.Entries(), "done "), std::vector<std::string>{"done A"});
    pool->gate.Signal();
    caller.join();
    ASSERT_TRUE(pool->finished.WaitFor(20000)) << "the late activation is answered";
    const std::vector<std::string> entries = log.Entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(entries.end() - 2, entries.end()),
              (std::vector<std::string>{"activated", "finished"}));
}

namespace {
// Runs until it is released.
class TGatedJob : public TNamedJob {
public:
    TGatedJob(TLog& aLog, TEventObject& aGate) : TNamedJob("G", aLog), fGate(aGate) {}
    void Execute(uint32_t aWorkerId) override {
        running = true;
        fGate.WaitFor(20000);
        TNamedJob::Execute(aWorkerId);
    }
    static inline std::atomic<bool> running{false};

private:
    TEventObject& fGate;
};
} // namespace

// The job ends after the pool has seen its termination: the stop goes on at once rather than
// wait out its two seconds for a worker that is done, and the job, whose result nothing takes any
// more, goes with its worker.
TEST(ThreadPool, AJobThatEndsWhileThePoolStopsEndsTheStopsWait) {
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    TEventObject gate("gate", false, false);
    auto pool = TThreadEx::Create<TRecordingPool>(1, log, true);
    TGatedJob::running = false;
    pool->AddJob(std::make_unique<TGatedJob>(log, gate));
    ASSERT_TRUE(
        foundation::testing::WaitUntil([] { return TGatedJob::running.load(); }, std::chrono::seconds(20)));
    std::thread stopper([&] { pool->Terminate(); });
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return pool->Terminated(); }, std::chrono::seconds(20)));
    gate.Signal();
    stopper.join();
    const auto entries = log.Entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2], "finished") << "every worker counted as idle";
    EXPECT_EQ(entries.back(), "stopped");
    EXPECT_TRUE(Only(entries, "done ").empty());
    EXPECT_TRUE(Only(entries, "discarded ").empty());
    pool.reset();
    EXPECT_TRUE(
        foundation::testing::WaitUntil([&] { return log.freed.load() == 1; }, std::chrono::seconds(20)));
}

namespace {
// Hands jobs straight to its workers.
class TDirectPool : public TRecordingPool {
public:
    TDirectPool(uint32_t aSize, TLog& aLog) : TRecordingPool(aSize, aLog, true) { fDirectHandOff = true; }
    FOUNDATION_CLASS(TDirectPool);
};

// Adds a follow-up job from within its own run, as a router's worker flags a dead socket.
class TChainingJob : public TNamedJob {
public:
    TChainingJob(std::string aName, TLog& aLog, TThreadPool& aPool)
        : TNamedJob(std::move(aName), aLog), fLog(aLog), fPool(aPool) {}
    void Execute(uint32_t aWorkerId) override {
        TNamedJob::Execute(aWorkerId);
        fPool.AddJob(std::make_unique<TNamedJob>(Name() + "+", fLog));
    }

private:
    TLog& fLog;
    TThreadPool& fPool;
};

// Every job runs once inside a batch: opened by "started" before its first job, closed by
// "finished" only once no job runs, the two strictly in turn.
void ExpectBatchesWrapTheRuns(const std::vector<std::string>& aEntries) {
    bool open = false;
    std::set<std::string> runs;
    for (const auto& e : aEntries) {
        if (e == "started") {
            EXPECT_FALSE(open) << "a batch opened twice";
            open = true;
        } else if (e == "finished") {
            EXPECT_TRUE(open) << "a batch closed that was not open";
            open = false;
        } else if (e.rfind("run ", 0) == 0 || e.rfind("done ", 0) == 0) {
            EXPECT_TRUE(open) << e << " outside a batch";
            if (e.rfind("run ", 0) == 0) {
                EXPECT_TRUE(runs.insert(e.substr(4, e.find(" on ") - 4)).second) << e << " ran twice";
            }
        }
    }
    EXPECT_FALSE(open) << "the last batch never closed";
}
} // namespace

TEST(ThreadPool, DirectHandOffRunsEveryJobOnceWithinBatchesFromManyThreads) {
    for (uint32_t size : {1u, 4u}) {
        SCOPED_TRACE("workers " + std::to_string(size));
        auto logOwner = std::make_shared<TLog>();
        TLog& log = *logOwner;
        auto pool = TThreadEx::Create<TDirectPool>(size, log);
        // An activation with nothing queued is answered as well.
        pool->StartPool();
        ASSERT_TRUE(pool->finished.WaitFor(20000));
        constexpr int kThreads = 3, kRounds = 40;
        std::vector<std::thread> adders;
        for (int t = 0; t < kThreads; ++t)
            adders.emplace_back([&, t] {
                for (int i = 0; i < kRounds; ++i) {
                    const std::string name = std::to_string(t) + "." + std::to_string(i);
                    if (i % 4 == 0) {
                        TPoolJobList jobs;
                        jobs.push_back(std::make_unique<TNamedJob>(name + "a", log));
                        jobs.push_back(std::make_unique<TNamedJob>(name + "b", log));
                        pool->AddJobs(std::move(jobs));
                    } else if (i % 4 == 1) {
                        pool->InsertJob(std::make_unique<TChainingJob>(name, log, *pool));
                    } else {
                        pool->AddJob(std::make_unique<TNamedJob>(name, log));
                    }
                    if (i % 8 == 7) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        for (auto& a : adders)
            a.join();
        // Per thread and round of four: two jobs, a chaining job and its follow-up, two jobs.
        const size_t expected = size_t(kThreads) * kRounds / 4 * 6;
        ASSERT_TRUE(foundation::testing::WaitUntil(
            [&] {
                auto entries = log.Entries();
                return Only(entries, "run ").size() == expected && entries.back() == "finished";
            },
            std::chrono::seconds(20)));
        auto entries = log.Entries();
        ASSERT_EQ(entries.front(), "finished") << "the empty activation was answered first";
        ExpectBatchesWrapTheRuns({entries.begin() + 1, entries.end()});
        EXPECT_FALSE(pool->Started());
        EXPECT_EQ(pool->JobCount(), 0u);
        pool.reset();
        EXPECT_TRUE(Only(log.Entries(), "discarded ").empty());
        EXPECT_TRUE(foundation::testing::WaitUntil([&] { return log.freed.load() == int(expected); },
                                                   std::chrono::seconds(20)));
    }
}

// Once the pool is told to stop, the job under way ends and closes the batch; queued jobs never
// start and are discarded with the pool.
TEST(ThreadPool, DirectHandOffStartsNoJobAfterTheStop) {
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    TEventObject gate("gate", false, false);
    auto pool = TThreadEx::Create<TDirectPool>(1, log);
    TGatedJob::running = false;
    pool->AddJob(std::make_unique<TGatedJob>(log, gate));
    ASSERT_TRUE(
        foundation::testing::WaitUntil([] { return TGatedJob::running.load(); }, std::chrono::seconds(20)));
    pool->AddJob(std::make_unique<TNamedJob>("A", log));
    pool->AddJob(std::make_unique<TNamedJob>("B", log));
    std::thread stopper([&] { pool->Terminate(); });
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return pool->Terminated(); }, std::chrono::seconds(20)));
    gate.Signal();
    stopper.join();
    auto entries = log.Entries();
    EXPECT_EQ(Only(entries, "run "), (std::vector<std::string>{"run G on 0"}));
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2], "finished") << ::testing::PrintToString(entries);
    EXPECT_EQ(entries.back(), "stopped");
    pool.reset();
    EXPECT_EQ(Only(log.Entries(), "discarded "), (std::vector<std::string>{"discarded A", "discarded B"}));
    EXPECT_TRUE(
        foundation::testing::WaitUntil([&] { return log.freed.load() == 3; }, std::chrono::seconds(20)));
}

namespace {
// Holds its worker until the gate opens.
class THeldJob : public TNamedJob {
public:
    THeldJob(std::string aName, TLog& aLog, std::shared_ptr<foundation::testing::TJobGate> aGate)
        : TNamedJob(std::move(aName), aLog), fGate(std::move(aGate)) {}
    void Execute(uint32_t aWorkerId) override {
        TNamedJob::Execute(aWorkerId);
        fGate->Pass();
    }

private:
    std::shared_ptr<foundation::testing::TJobGate> fGate;
};
} // namespace

// As many held jobs as workers all run at once: no job waits while a worker idles, also when short
// jobs and empty activations just before leave workers waking, finishing or taking another's wake.
TEST(ThreadPool, DirectHandOffRunsAsManyHeldJobsAtOnceAsItHasWorkers) {
    constexpr uint32_t kWorkers = 4;
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    auto pool = TThreadEx::Create<TDirectPool>(kWorkers, log);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < round % 6; ++i)
            pool->AddJob(std::make_unique<TNamedJob>(std::to_string(round) + "." + std::to_string(i), log));
        if (round % 3 == 0) pool->StartPool();
        auto gate = std::make_shared<foundation::testing::TJobGate>();
        if (round % 2 == 0) {
            for (uint32_t i = 0; i < kWorkers; ++i)
                pool->AddJob(std::make_unique<THeldJob>("held" + std::to_string(i), log, gate));
        } else {
            TPoolJobList jobs;
            for (uint32_t i = 0; i < kWorkers; ++i)
                jobs.push_back(std::make_unique<THeldJob>("held" + std::to_string(i), log, gate));
            pool->AddJobs(std::move(jobs));
        }
        const bool all = gate->WaitStarted(int(kWorkers), std::chrono::seconds(20));
        gate->Open();
        ASSERT_TRUE(all) << gate->Started() << " of " << kWorkers << " started, " << pool->JobCount()
                         << " queued";
        ASSERT_TRUE(foundation::testing::WaitUntil([&] { return pool->JobCount() == 0 && !pool->Started(); },
                                                   std::chrono::seconds(20)));
    }
}

namespace {
// Its hooks raise for the job named "raise" (and, with raiseOnStart, when a batch opens).
class TRaisingHookPool : public TDirectPool {
public:
    using TDirectPool::TDirectPool;
    FOUNDATION_CLASS(TRaisingHookPool);
    std::atomic<bool> raiseOnStart{false};

protected:
    void PoolStarted() override {
        TDirectPool::PoolStarted();
        if (raiseOnStart.exchange(false)) throw Exception("start hook failed");
    }
    void JobFinished(std::unique_ptr<TPoolJob> aJob) override {
        const bool raise = NameOf(*aJob) == "raise";
        TDirectPool::JobFinished(std::move(aJob));
        if (raise) throw std::runtime_error("finish hook failed");
    }
};
} // namespace

// A hook that raises is reported and the worker goes on: it leaves the pool's running workers, so
// the batch closes and the next jobs still run.
TEST(ThreadPool, DirectHandOffWorkerOutlivesARaisingHook) {
    auto logOwner = std::make_shared<TLog>();
    TLog& log = *logOwner;
    auto pool = TThreadEx::Create<TRaisingHookPool>(1, log);
    pool->raiseOnStart = true;
    pool->AddJob(std::make_unique<TNamedJob>("raise", log));
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            auto entries = log.Entries();
            return !entries.empty() && entries.back() == "finished";
        },
        std::chrono::seconds(20)))
        << ::testing::PrintToString(log.Entries());
    pool->AddJob(std::make_unique<TNamedJob>("next", log));
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            auto entries = log.Entries();
            return Only(entries, "run ").size() == 2 && entries.back() == "finished";
        },
        std::chrono::seconds(20)))
        << ::testing::PrintToString(log.Entries());
    EXPECT_EQ(Only(log.Entries(), "started").size(), 2u);
    EXPECT_FALSE(pool->Started());
}
