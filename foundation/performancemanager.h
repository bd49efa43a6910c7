// The hook for named timers around measured steps. Its operations do nothing and its instance is
// never created.
#pragma once

#include "foundation/strings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

class TPerformanceManagerInstance {};

class TPerformanceManager {
public:
    static void StartTimer(const std::string&, const std::string& = "") {}
    static void StartTimer(std::string_view, const TVarRecs&, const std::string& = "") {}
    static int64_t PauseTimer(const std::string&) { return 0; }
    static int64_t PauseTimer(std::string_view, const TVarRecs&) { return 0; }

    // Unit procedure (priority 2): there is nothing to free.
    static void Initialise() {}
    static void Finalise() {}
};

} // namespace foundation
