// A thread that waits until it is told to run, runs one method once, calls its ready callback and
// ends. The client stops its router on one, off the thread that asked it to disconnect.
#pragma once

#include "foundation/synchronisation.h"
#include "foundation/threadex.h"

#include <functional>
#include <string>

namespace clientlib {

class TAbstractMethodThread;
using TMethodThreadReadyCallback = std::function<void(TAbstractMethodThread* aSender)>;

// Made with foundation::TThreadEx::Create; destroying it runs the method once if it has not run.
class TAbstractMethodThread : public foundation::TThreadEx {
public:
    TAbstractMethodThread(const std::string& aDebugName, TMethodThreadReadyCallback aCallback);
    FOUNDATION_CLASS(TAbstractMethodThread);
    int GetLogTag() const override { return RegLogTag("MethodThread"); }

    void Run() { fRunWait.Signal(); }
    // True once the method and the callback have run.
    bool Done() const { return fDone.load(); }

protected:
    virtual void DoMethod() = 0;
    void Execute() override;
    void TerminatedSet() override { fRunWait.Signal(); }
    // A thread ended before its body began still runs the method once, on the destroying thread.
    void BeforeDestruction() override;

private:
    void RunOnce();

    TMethodThreadReadyCallback fCallback;
    std::atomic<bool> fStarted{false};
    foundation::TEventObject fRunWait;
    std::atomic<bool> fDone{false};
};

class TMethodThread : public TAbstractMethodThread {
public:
    TMethodThread(const std::string& aDebugName, std::function<void()> aMethod,
                  TMethodThreadReadyCallback aCallback);
    FOUNDATION_CLASS(TMethodThread);

protected:
    void DoMethod() override;

private:
    std::function<void()> fMethod;
};

} // namespace clientlib
