#include "foundation/memory.h"

#include "foundation/bytes.h"
#include "platform/system.h"

#include <limits>

namespace foundation {

TSysInfoMemory::TSysInfoMemory() {
    Update();
}

TMemoryInfo TSysInfoMemory::MakeInfo(uint64_t aTotal, uint64_t aFree) {
    TMemoryInfo info;
    info.Total = aTotal;
    info.Free = aFree;
    info.Used = aTotal >= aFree ? aTotal - aFree : 0;
    info.Percent = aTotal == 0 ? std::numeric_limits<float>::quiet_NaN()
                               : float(double(info.Used) / double(aTotal) * 100.0);
    return info;
}

void TSysInfoMemory::Update() {
    platform::TMemoryStatus status;
    if (!platform::GetMemoryStatus(status)) Raise("Update: Failed to retrieve memory info");
    fPhysical = MakeInfo(status.PhysicalTotal, status.PhysicalAvailable);
    fPaged = MakeInfo(status.PageTotal, status.PageAvailable);
    fVirtual = MakeInfo(status.VirtualTotal, status.VirtualAvailable);
}

void TSysInfoMemory::ToIni(TMemIniFile& aIniFile) const {
    auto write = [&](const char* aSection, const TMemoryInfo& aInfo) {
        aIniFile.WriteInt64(aSection, "total", int64_t(aInfo.Total));
        aIniFile.WriteString(aSection, "totalstr", SizeWithUnitPrefix(aInfo.Total, busBinary, 2) + "B");
        aIniFile.WriteInt64(aSection, "free", int64_t(aInfo.Free));
        aIniFile.WriteString(aSection, "freestr", SizeWithUnitPrefix(aInfo.Free, busBinary, 2) + "B");
        aIniFile.WriteInt64(aSection, "used", int64_t(aInfo.Used));
        aIniFile.WriteString(aSection, "usedstr", SizeWithUnitPrefix(aInfo.Used, busBinary, 2) + "B");
        aIniFile.WriteString(aSection, "percent", Format("%.2f", {double(aInfo.Percent)}));
    };
    write("memory.paged", fPaged);
    write("memory.physical", fPhysical);
    write("memory.virtual", fVirtual);
}

void RegisterSysInfoMemory() {
    if (!TSystemInfoFactory::Registered("memory"))
        TSystemInfoFactory::RegisterClass(
            "memory", [] { return std::unique_ptr<TSystemInfoModule>(new TSysInfoMemory); });
}

} // namespace foundation
