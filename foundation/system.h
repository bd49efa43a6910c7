// The computer's name and up time.
#pragma once

#include "foundation/sysinfo.h"
#include "foundation/unix.h"

#include <cstdint>
#include <string>

namespace foundation {

class TSysInfoSystem : public TSystemInfoModule {
public:
    // Values stay empty until Update.
    TSysInfoSystem() = default;
    FOUNDATION_CLASS(TSysInfoSystem);
    void ToIni(TMemIniFile& aIniFile) const override;
    void Update() override;

    std::string fName;
    TDateTime fDate = 0;
    uint64_t fUptime = 0; // milliseconds since the system started, at the last update
};

void RegisterSysInfoSystem();

} // namespace foundation
