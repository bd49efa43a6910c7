// Passes the session's font-change broadcast to a handler while enabled. The program's message
// loop hands every font-change message it receives to Dispatch, on the main thread.
#pragma once

#include <functional>

namespace proxy {

class TFontChangeNotifier {
public:
    explicit TFontChangeNotifier(std::function<void()> aOnChange);
    ~TFontChangeNotifier();
    TFontChangeNotifier(const TFontChangeNotifier&) = delete;
    TFontChangeNotifier& operator=(const TFontChangeNotifier&) = delete;

    bool Enabled() const;
    void SetEnabled(bool aValue);

    // Calls the handler of every enabled notifier; the number called.
    static int Dispatch();

private:
    std::function<void()> fOnChange;
    bool fEnabled = false;
};

} // namespace proxy
