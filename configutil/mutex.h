// The utility's single-instance mutex, and the names of the other programs' mutexes it tests.
#pragma once

#include "platform/sync.h"

#include <memory>
#include <string>

namespace configutil {

inline const std::string kUtilityInstanceMutex = "Global\\{93AC6C81-F7F7-4466-B3C5-FBA59C8E8833}";
inline const std::string kUtilityWindowMutex = "Global\\{398C9E61-8614-41FE-820F-6B614F0B22B0}";
inline const std::string kLettrixRunningMutex = "Global\\{9ACCF47C-EC34-4963-996E-8B0BC30FE833}";
inline const std::string kPellmorRunningMutex = "Global\\{38A8A09F-20A8-4664-A860-94EF3E5FE39B}";
inline const std::string kPellmorConnectedMutex = "Global\\{38A8A09F-20A8-4664-A860-94EF3E5FE39C}";

// Whether some live process has the named mutex open; opens nothing. The desktop program and the
// proxy hold theirs in the user's session (TMutexScope::User).
bool MutexExists(const std::string& aName, platform::TMutexScope aScope = platform::TMutexScope::Machine);

// Creates or opens the instance mutex and tries once, without waiting, to take it.
class TMutexInstance {
public:
    TMutexInstance();
    ~TMutexInstance();
    bool Held() const { return fHeld; }

private:
    platform::NamedMutex fMutex;
    bool fHeld = false;
};

class TAppMutex {
public:
    // True when this process holds the instance mutex: it is the first instance. The mutex is kept
    // until Release or the program's end.
    static bool CallerAquired();
    static void Release();

private:
    static std::unique_ptr<TMutexInstance>& Instance();
};

} // namespace configutil
