// The module that owns the service's settings store; other modules read and write their keys
// through it.
#pragma once

#include "service/host/dbsettings.h"
#include "service/host/modules.h"

#include <memory>

namespace service {

FOUNDATION_EXCEPTION(EServiceSettingsException, ECorvaneModuleException);

class TServiceSettings : public TCorvaneModule {
public:
    explicit TServiceSettings(TCorvaneInstance& aService);
    ~TServiceSettings() override;
    FOUNDATION_CLASS(TServiceSettings, EServiceSettingsException);
    static const char* StaticClassName() { return "TServiceSettings"; }
    int GetLogTag() const override;

    TCorvaneDBSettings& Settings() { return *fSettings; }

private:
    std::unique_ptr<TCorvaneDBSettings> fSettings;
};

} // namespace service
