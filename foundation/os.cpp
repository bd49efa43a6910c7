#include "foundation/os.h"

#include "foundation/time.h"
#include "platform/system.h"

#include <cstdlib>

namespace foundation {

std::string WindowsProductTypeName(int32_t aProductCode) {
    switch (aProductCode) {
    case 1:
        return "Ultimate";
    case 2:
        return "Home Basic";
    case 3:
        return "Home Premium";
    case 4:
        return "Enterprise";
    case 5:
        return "Home Basic N";
    case 6:
        return "Business Edition";
    case 8:
    case 12:
        return "Datacenter Edition";
    case 9:
        return "Small Business";
    case 10:
    case 14:
        return "Enterprise Edition";
    case 11:
        return "Starter";
    case 15:
        return "Enterprise IA64 Edition";
    case 16:
        return "Business N Edition";
    case 17:
    case 29:
        return "Web Server";
    case 18:
        return "Cluster Edition";
    case 20:
        return "Storage Express";
    case 21:
        return "Storage Standard";
    case 22:
        return "Storage Workgroup";
    case 23:
        return "Storage Enterprise";
    case 24:
    case 35:
        return "Small Business";
    case 26:
        return "Home Premium N";
    case 27:
        return "Enterprise N Edition";
    case 28:
        return "Ultimate N";
    case 30:
        return "Medium Business Management";
    case 31:
        return "Medium Business Security";
    case 32:
        return "Medium Business Messaging";
    case 33:
        return "Server Foundation";
    case 37:
    case 39:
        return "Datacenter Edition";
    case 38:
    case 41:
        return "Enterprise Edition";
    case 42:
        return "Hyper-V";
    case 47:
        return "Starter N";
    case 48:
        return "Professional";
    case 49:
        return "Professional N";
    case 98:
        return "N";
    case 99:
        return "China";
    case 100:
        return "Single Language";
    default:
        return "";
    }
}

TWindowsNames WindowsOSNames(const TWindowsVersionRecord& v) {
    TWindowsNames n;
    n.MajorName = "Unknown";
    n.BuildNumber = v.Build;
    const std::string product = WindowsProductTypeName(v.ProductCode);
    const char sp0 = v.ServicePack.size() > 0 ? v.ServicePack[0] : '\0';
    const char sp1 = v.ServicePack.size() > 1 ? v.ServicePack[1] : '\0';
    if (v.PlatformId == 0 || v.PlatformId == 1) n.BuildNumber = v.Build & 0xFFFF;
    if (v.PlatformId == 0) {
        n.MajorName = "Wind32s";
    } else if (v.PlatformId == 1) {
        if (v.Minor == 0)
            n.MajorName = (sp0 == 'C' || sp1 == 'B') ? "Windows 95 OSR2" : "Windows 95";
        else if (v.Minor == 10)
            n.MajorName = (sp0 == 'A' || sp1 == 'B') ? "Windows 98" : "Windows 98 Second Edition";
        else if (v.Minor == 90)
            n.MajorName = "Windows Millennium";
    } else if (v.PlatformId == 2) {
        if (v.Major >= 1 && v.Major <= 4) {
            n.MajorName = "Windows NT";
        } else if (v.Major == 5) {
            if (v.Minor == 0) {
                n.MajorName = "Windows 2000";
            } else if (v.Minor == 1) {
                n.MajorName = "Windows XP";
                n.MinorName = v.PersonalSuite       ? "Home Edition"
                              : v.StarterMetric     ? "Starter Edition"
                              : v.TabletMetric      ? "Tablet Edition"
                              : v.MediaCenterMetric ? "Media Center"
                                                    : "Professional";
            } else if (v.Minor == 2) {
                if (v.ServerR2Metric) {
                    n.MajorName = "Windows Server";
                    n.MinorName = "2003 R2";
                } else if (v.Workstation && v.X64) {
                    n.MajorName = "Windows XP";
                    n.MinorName = "Professional x64 Edition";
                } else {
                    n.MajorName = "Windows Server 2003";
                }
            }
        } else if (v.Major == 6) {
            static const char* const kWorkstation[] = {"Windows Vista", "Windows 7", "Windows 8",
                                                       "Windows 8.1"};
            static const char* const kServer[] = {"Windows Server 2008", "Windows Server 2008",
                                                  "Windows Server 2012", "Windows Server 2012 R2"};
            if (v.Minor <= 3) {
                n.MajorName = v.Workstation ? kWorkstation[v.Minor] : kServer[v.Minor];
                n.MinorName = product;
            }
        } else {
            if (v.Major == 10 && v.Build > 21999)
                n.MajorName = "Windows 11";
            else
                n.MajorName = v.Workstation ? "Windows " + std::to_string(v.Major) : "Windows Server 2016";
            n.MinorName = product;
        }
    }
    return n;
}

namespace {
// Kernel "6.1.0-18-amd64" as one number, major * 65536 + minor * 256 + patch (patch capped at 255).
uint32_t KernelVersionCode(const std::string& aRelease) {
    unsigned parts[3] = {0, 0, 0};
    const char* p = aRelease.c_str();
    for (int i = 0; i < 3 && *p; ++i) {
        char* end = nullptr;
        unsigned long v = std::strtoul(p, &end, 10);
        if (end == p) break;
        parts[i] = unsigned(std::min<unsigned long>(v, i == 0 ? 0xFFFF : 0xFF));
        p = end;
        if (*p != '.') break;
        ++p;
    }
    return parts[0] * 65536 + parts[1] * 256 + parts[2];
}
} // namespace

TSysInfoOS::TSysInfoOS() {
    fClass = "linux";
    fBuildInfo = "N/A";
    platform::TOSRelease release;
    const bool haveRelease = platform::ReadOSRelease(release);
    fManufacturer = haveRelease && !release.Name.empty() ? release.Name : "Linux";
    if (haveRelease) {
        fMajorName = !release.Version.empty() ? release.Version : release.VersionId;
        if (fMajorName.empty()) fMajorName = "Unknown";
        fMinorName = release.Variant;
    }
    platform::TKernelInfo kernel;
    if (platform::GetKernelInfo(kernel)) {
        fBuildInfo = kernel.SysName + " " + kernel.Release + " " + kernel.Version;
        fBuildNumber = KernelVersionCode(kernel.Release);
        fArchitecture = platform::Is64BitMachine(kernel.Machine) ? 64 : 32;
    }
    fServicePack = "(default)";
    if (auto installed = platform::OSInstallTime()) fInstallDate = UnixTimeToDateTime(uint64_t(*installed));
}

std::string TSysInfoOS::GetFullOSName() const {
    return fManufacturer + " " + fMajorName + " " + fMinorName;
}

void TSysInfoOS::ToIni(TMemIniFile& aIniFile) const {
    aIniFile.WriteString("os", "class", fClass);
    aIniFile.WriteString("os", "manufacturer", fManufacturer);
    aIniFile.WriteString("os", "majorname", fMajorName);
    aIniFile.WriteString("os", "minorname", fMinorName);
    aIniFile.WriteString("os", "servicepack", fServicePack);
    aIniFile.WriteInt64("os", "build", fBuildNumber);
    aIniFile.WriteString("os", "buildinfo", fBuildInfo);
    aIniFile.WriteString("os", "fullname", GetFullOSName());
    aIniFile.WriteString("os", "architecture",
                         fArchitecture == 32   ? "x86"
                         : fArchitecture == 64 ? "x64"
                                               : "N/A");
    aIniFile.WriteString("os", "installdate", FormatDateTime("dd-mm-yy", fInstallDate));
}

void RegisterSysInfoOS() {
    if (!TSystemInfoFactory::Registered("os"))
        TSystemInfoFactory::RegisterClass("os",
                                          [] { return std::unique_ptr<TSystemInfoModule>(new TSysInfoOS); });
}

} // namespace foundation
