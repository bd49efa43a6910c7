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
    FOUNDATION_CLASS(TServiceSettings);
    static const char* StaticClassName() { return "TServiceSettings"; }
    int GetLogTag() const override;
    const foundation::TExceptionClass& GetExceptionClass() const override {
        return foundation::ExceptionClassOf<EServiceSettingsException>();
    }

    TCorvaneDBSettings& Settings() { return *fSettings; }

private:
    std::unique_ptr<TCorvaneDBSettings> fSettings;
};

} // namespace service
