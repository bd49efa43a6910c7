#include "foundation/memory.h"
#include "foundation/os.h"
#include "foundation/sysinfo.h"
#include "foundation/system.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(WindowsOSNames, FollowTheVersionRecord) {
    struct Case {
        TWindowsVersionRecord v;
        const char* major;
        const char* minor;
    };
    auto nt = [](uint32_t major, uint32_t minor, uint32_t build, int32_t product, bool workstation = true) {
        TWindowsVersionRecord v;
        v.Major = major;
        v.Minor = minor;
        v.Build = build;
        v.ProductCode = product;
        v.Workstation = workstation;
        return v;
    };
    TWindowsVersionRecord w95;
    w95.PlatformId = 1;
    w95.Major = 4;
    w95.ServicePack = "C";
    TWindowsVersionRecord w98 = w95;
    w98.Minor = 10;
    w98.ServicePack = " A";
    TWindowsVersionRecord xpHome = nt(5, 1, 2600, -1);
    xpHome.PersonalSuite = true;
    TWindowsVersionRecord xpMedia = nt(5, 1, 2600, -1);
    xpMedia.MediaCenterMetric = true;
    TWindowsVersionRecord r2 = nt(5, 2, 3790, -1, false);
    r2.ServerR2Metric = true;
    TWindowsVersionRecord xp64 = nt(5, 2, 3790, -1);
    xp64.X64 = true;
    TWindowsVersionRecord win32s;
    win32s.PlatformId = 0;
    const Case cases[] = {
        {nt(10, 0, 22000, 48), "Windows 11", "Professional"},
        {nt(10, 0, 21999, 48), "Windows 10", "Professional"},
        {nt(10, 0, 19045, 101), "Windows 10", ""},
        {nt(10, 0, 22631, 101), "Windows 11", ""},
        {nt(10, 0, 17763, 8, false), "Windows Server 2016", "Datacenter Edition"},
        {nt(6, 0, 6002, 3), "Windows Vista", "Home Premium"},
        {nt(6, 1, 7601, 1), "Windows 7", "Ultimate"},
        {nt(6, 1, 7601, 7, false), "Windows Server 2008", ""},
        {nt(6, 3, 9600, 42, false), "Windows Server 2012 R2", "Hyper-V"},
        {nt(5, 0, 2195, -1), "Windows 2000", ""},
        {xpHome, "Windows XP", "Home Edition"},
        {xpMedia, "Windows XP", "Media Center"},
        {nt(5, 1, 2600, -1), "Windows XP", "Professional"},
        {r2, "Windows Server", "2003 R2"},
        {xp64, "Windows XP", "Professional x64 Edition"},
        {nt(5, 2, 3790, -1, false), "Windows Server 2003", ""},
        {nt(4, 0, 1381, -1), "Windows NT", ""},
        {w95, "Windows 95 OSR2", ""},
        {w98, "Windows 98 Second Edition", ""},
        {win32s, "Wind32s", ""},
    };
    for (const Case& c : cases) {
        TWindowsNames n = WindowsOSNames(c.v);
        EXPECT_EQ(n.MajorName, c.major) << c.v.Major << "." << c.v.Minor << " build " << c.v.Build;
        EXPECT_EQ(n.MinorName, c.minor) << c.v.Major << "." << c.v.Minor << " build " << c.v.Build;
    }
    TWindowsVersionRecord nineX = w95;
    nineX.Build = 0x04000950;
    EXPECT_EQ(WindowsOSNames(nineX).BuildNumber, 0x0950u) << "9x keeps the low word of the build";
    for (int code : {0, 7, 13, 36, 40, 101, 1000, -1})
        EXPECT_EQ(WindowsProductTypeName(code), "") << code;
    EXPECT_EQ(WindowsProductTypeName(12), "Datacenter Edition");
    EXPECT_EQ(WindowsProductTypeName(100), "Single Language");
}

TEST(SysInfoOS, HomeEditionFullNameEndsWithABlankAndIniHasEveryKey) {
    TSysInfoOS os;
    EXPECT_EQ(os.fClass, "linux");
    EXPECT_FALSE(os.fManufacturer.empty());
    EXPECT_EQ(os.fServicePack, "(default)");
    EXPECT_TRUE(os.fArchitecture == 32 || os.fArchitecture == 64);

    os.fManufacturer = "Microsoft";
    os.fMajorName = "Windows 11";
    os.fMinorName = WindowsOSNames([] {
                        TWindowsVersionRecord v;
                        v.Major = 10;
                        v.Build = 22631;
                        v.ProductCode = 101;
                        return v;
                    }())
                        .MinorName;
    EXPECT_EQ(os.GetFullOSName(), "Microsoft Windows 11 ");
    os.fArchitecture = 64;
    os.fInstallDate = UnixTimeToDateTime(1700000000); // 2023-11-14
    os.fBuildNumber = 22631;
    TMemIniFile ini;
    os.ToIni(ini);
    EXPECT_EQ(ini.ReadString("os", "fullname", "?"), "Microsoft Windows 11 ");
    EXPECT_EQ(ini.ReadString("os", "architecture", "?"), "x64");
    EXPECT_EQ(ini.ReadString("os", "installdate", "?"), "14-11-23");
    EXPECT_EQ(ini.ReadInt64("os", "build", 0), 22631);
    for (const char* key : {"class", "manufacturer", "majorname", "minorname", "servicepack", "buildinfo"})
        EXPECT_TRUE(ini.ValueExists("os", key)) << key;
    os.fArchitecture = 16;
    os.ToIni(ini);
    EXPECT_EQ(ini.ReadString("os", "architecture", "?"), "N/A");
}

TEST(SysInfoMemory, WritesSizesAndPercentAsTheFormatterRendersThem) {
    TSysInfoMemory memory;
    EXPECT_GT(memory.fPhysical.Total, 0u);
    EXPECT_EQ(memory.fPhysical.Used, memory.fPhysical.Total - memory.fPhysical.Free);

    memory.fPhysical = TSysInfoMemory::MakeInfo(17179869184ull, 4294967296ull);
    memory.fPaged = TSysInfoMemory::MakeInfo(0, 0);
    TMemIniFile ini;
    memory.ToIni(ini);
    EXPECT_EQ(ini.ReadString("memory.physical", "total", ""), "17179869184");
    EXPECT_EQ(ini.ReadString("memory.physical", "totalstr", ""), "16.00 GiB");
    EXPECT_EQ(ini.ReadString("memory.physical", "freestr", ""), "4.00 GiB");
    EXPECT_EQ(ini.ReadString("memory.physical", "usedstr", ""), "12.00 GiB");
    EXPECT_EQ(ini.ReadString("memory.physical", "percent", ""), "75.00");
    EXPECT_EQ(ini.ReadString("memory.paged", "percent", ""), "NAN") << "a total of 0 has no share";
    EXPECT_EQ(ini.ReadString("memory.paged", "totalstr", ""), "0 B");
    EXPECT_TRUE(ini.SectionExists("memory.virtual"));
}

TEST(SysInfoSystem, IsEmptyUntilUpdated) {
    TSysInfoSystem system;
    TMemIniFile ini;
    system.ToIni(ini);
    EXPECT_EQ(ini.ReadString("system", "name", "?"), "");
    EXPECT_EQ(ini.ReadString("system", "date", "?"), "30-12-99 00:00:00");
    EXPECT_EQ(ini.ReadString("system", "uptime", "?"), "0");
    EXPECT_NE(ini.ReadString("system", "uptimestr", "").find(" days, "), std::string::npos);

    system.Update();
    EXPECT_FALSE(system.fName.empty());
    EXPECT_GT(system.fDate, 40000.0);
    EXPECT_GT(system.fUptime, 0u);
}

TEST(SystemInfoFactory, CreatesTheModulesByNameAndRefusesUnknownOrDoubleNames) {
    EXPECT_EQ(TSystemInfoFactory::RegisteredNames(), (std::vector<std::string>{"memory", "os", "system"}));
    EXPECT_STREQ(TSystemInfoFactory::CreateInstance("memory")->ClassName(), "TSysInfoMemory");
    EXPECT_STREQ(TSystemInfoFactory::CreateInstance("OS")->ClassName(), "TSysInfoOS");
    EXPECT_STREQ(TSystemInfoFactory::CreateInstance("System")->ClassName(), "TSysInfoSystem");
    try {
        TSystemInfoFactory::CreateInstance("disk");
        FAIL();
    } catch (const ESysInfoException& e) {
        EXPECT_EQ(e.Message(), "FindClassType: Class not registered \"disk\"");
    }
    EXPECT_THROW(TSystemInfoFactory::RegisterClass("MEMORY", nullptr), ESysInfoException);
    EXPECT_THROW(TSystemInfoFactory::UnRegisterClass("disk"), ESysInfoException);

    TMemIniFile ini;
    for (const std::string& name : TSystemInfoFactory::RegisteredNames()) {
        auto module = TSystemInfoFactory::CreateInstance(name);
        module->Update();
        module->ToIni(ini);
    }
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"memory.paged", "memory.physical",
                                                            "memory.virtual", "os", "system"}));
}
