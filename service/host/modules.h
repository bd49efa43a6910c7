// The base of every service module: a lock for its data and empty phase hooks.
#pragma once

#include "service/host/corvanemain.h"

#include <string>

namespace service {

class TCorvaneModule : public TAbstractCorvaneModule {
public:
    explicit TCorvaneModule(TCorvaneInstance& aService);
    ~TCorvaneModule() override;
    FOUNDATION_CLASS(TCorvaneModule, ECorvaneModuleException);
    static const char* StaticClassName() { return "TCorvaneModule"; }
    int GetLogTag() const override { return RegLogTag(std::string("Modules.") + ClassName()); }

    void Load() override {}
    void Start() override {}
    void Stop() override {}
    void Unload() override {}
    void ModulesStarted() override {}
    void ModulesStopped() override {}

    // Callers that use a module's data from another thread bracket the use with these.
    bool TryAcquire() { return fLock.TryAcquire(); }
    void Acquire() { fLock.Acquire(); }
    void Release() { fLock.Release(); }
    // True when the calling thread holds the module's lock; raises otherwise.
    bool CheckLocked();

protected:
    foundation::TCriticalSection fLock;
};

} // namespace service
