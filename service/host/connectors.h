// The base of the service's connectors: empty phase hooks.
#pragma once

#include "service/host/corvanemain.h"

#include <string>

namespace service {

class TCorvaneConnector : public TAbstractCorvaneConnector {
public:
    using TAbstractCorvaneConnector::TAbstractCorvaneConnector;
    FOUNDATION_CLASS(TCorvaneConnector, ECorvaneConnectorException);
    static const char* StaticClassName() { return "TCorvaneConnector"; }
    int GetLogTag() const override { return RegLogTag(std::string("Connector.") + ClassName()); }

    void Load() override {}
    void Start() override {}
    void Stop() override {}
    void Unload() override {}
    void ModulesLoading() override {}
    void ModulesLoaded() override {}
    void ModulesStarting() override {}
    void ModulesStarted() override {}
    void ModulesStopping() override {}
    void ModulesStopped() override {}
    void ModulesUnloading() override {}
    void ModulesUnloaded() override {}
};

} // namespace service
