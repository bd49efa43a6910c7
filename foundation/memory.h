// The memory of the computer: physical, commit (paging) and the process's address space.
#pragma once

#include "foundation/sysinfo.h"

#include <cstdint>

namespace foundation {

struct TMemoryInfo {
    uint64_t Free = 0, Total = 0, Used = 0;
    float Percent = 0; // used share; not a number when the total is 0
};

class TSysInfoMemory : public TSystemInfoModule {
public:
    // Takes a snapshot; raises when the memory status cannot be read.
    TSysInfoMemory();
    FOUNDATION_CLASS(TSysInfoMemory);
    void ToIni(TMemIniFile& aIniFile) const override;
    void Update() override;

    static TMemoryInfo MakeInfo(uint64_t aTotal, uint64_t aFree);

    TMemoryInfo fPaged, fPhysical, fVirtual;
};

void RegisterSysInfoMemory();

} // namespace foundation
