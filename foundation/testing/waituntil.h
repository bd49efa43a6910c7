// The tests' one wait: "until this holds, within a bound". The condition is asked until it holds
// (true) or the bound passes (false), and once more at the bound, so that a change at the last
// moment counts; a broken build then fails at the bound instead of hanging. Between two asks the
// wait sleeps from 1 ms, doubling to 20 ms, so that a quick change is seen at once and a slow one
// (a catalogue query, a child process) is not asked thousands of times.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace foundation::testing {

template <class TCondition> bool WaitUntil(TCondition&& aCondition, std::chrono::milliseconds aBound) {
    const auto end = std::chrono::steady_clock::now() + aBound;
    std::chrono::milliseconds pause(1);
    while (!aCondition()) {
        if (std::chrono::steady_clock::now() >= end) return aCondition();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace foundation::testing
