// The base of the font status monitors: a thread of the service that finds the change notifier at
// load and tells one listener when a pass has ended.
#pragma once

#include "foundation/threadex.h"
#include "service/host/modules.h"

#include <functional>
#include <mutex>
#include <string>

namespace service {

class TChangeNotifier;

class TFontStatusMonitorThread : public foundation::TThreadEx {
public:
    using TOnChange = std::function<void(TFontStatusMonitorThread* aSender)>;

    // Created suspended and named after the class.
    TFontStatusMonitorThread(TCorvaneInstance& aService, const std::string& aName);
    FOUNDATION_CLASS(TFontStatusMonitorThread);

    // On the instance thread, in the host's load and unload phases.
    virtual void Load();
    virtual void Unload();

    // One handler at most; whoever sets it clears it again.
    void SetOnChange(TOnChange aHandler);

protected:
    // Called at the end of every pass, on the monitor's thread.
    void DoChange();

    TCorvaneInstance& fService;
    TChangeNotifier* fChangeNotifier = nullptr;

private:
    std::mutex fHandlerLock;
    TOnChange fOnChange;
};

} // namespace service
