/*
 * Takes a snapshot of the computer's name, the time and the tick count in Update, which ToIni then
 * writes to the "system" section.
 */
#include "foundation/system.h"

#include "foundation/time.h"
#include "platform/system.h"

namespace foundation {

void TSysInfoSystem::Update() {
    auto name = platform::ComputerName();
    // A name that cannot be had becomes "Unknown".
    fName = name ? Utf16Left(*name, 260) : "Unknown";
    fDate = Now();
    fUptime = platform::TickCount64();
}

void TSysInfoSystem::ToIni(TMemIniFile& aIniFile) const {
    aIniFile.WriteString("system", "name", fName);
    aIniFile.WriteString("system", "date", FormatDateTime("dd-mm-yy hh:mm:ss", fDate));
    aIniFile.WriteInt64("system", "uptime", int64_t(fUptime));
    aIniFile.WriteString("system", "uptimestr",
                         FormatUptime("%d days, %h hour(s), %m minute(s), %s second(s)"));
}

void RegisterSysInfoSystem() {
    // Makes a repeated call harmless, where RegisterClass alone would raise on the second.
    if (!TSystemInfoFactory::Registered("system"))
        TSystemInfoFactory::RegisterClass(
            "system", [] { return std::unique_ptr<TSystemInfoModule>(new TSysInfoSystem); });
}

} // namespace foundation
