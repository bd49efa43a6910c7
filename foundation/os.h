// The operating system: names, build, architecture and install date.
#pragma once

#include "foundation/sysinfo.h"
#include "foundation/unix.h"

#include <cstdint>
#include <string>

namespace foundation {

// What the system reports of a Windows version, as the naming needs it.
struct TWindowsVersionRecord {
    uint32_t PlatformId = 2; // 0 Win32s, 1 Windows 9x, 2 NT
    uint32_t Major = 0, Minor = 0, Build = 0;
    std::string ServicePack;    // the service-pack text
    bool Workstation = true;    // product type workstation (else server or domain controller)
    bool PersonalSuite = false; // the personal (home) suite bit
    bool StarterMetric = false, TabletMetric = false, MediaCenterMetric = false, ServerR2Metric = false;
    bool X64 = false;         // native processor architecture x64 or Itanium
    int32_t ProductCode = -1; // from the product-information function; -1 when it is missing or fails
};

struct TWindowsNames {
    std::string MajorName, MinorName;
    uint32_t BuildNumber = 0;
};

// Edition name of a product code ("Professional" for 48); empty for codes not listed.
std::string WindowsProductTypeName(int32_t aProductCode);
// The major and minor names of a Windows version.
TWindowsNames WindowsOSNames(const TWindowsVersionRecord& aVersion);

class TSysInfoOS : public TSystemInfoModule {
public:
    // Reads the operating system's facts at once; on Linux the distribution and the kernel.
    TSysInfoOS();
    FOUNDATION_CLASS(TSysInfoOS);
    void ToIni(TMemIniFile& aIniFile) const override;
    // "manufacturer major minor".
    std::string GetFullOSName() const;

    uint8_t fArchitecture = 32;
    uint32_t fBuildNumber = 0;
    std::string fBuildInfo;
    std::string fMajorName = "Unknown";
    std::string fManufacturer = "Microsoft";
    std::string fMinorName;
    std::string fServicePack;
    TDateTime fInstallDate = 0;
    // The "class" value of the INI section: "windows", or "linux" for the Linux facts.
    std::string fClass = "windows";
};

void RegisterSysInfoOS();

} // namespace foundation
