// One BeginUpdate/EndUpdate bracket of an object, closed however the scope is left. On the
// normal path a raising EndUpdate reaches the caller; while an exception is already on its way
// out, the bracket is still closed, and that first exception is the one the caller sees.
#pragma once

#include <exception>
#include <tuple>

namespace foundation {

// Tells TUpdateGuard that the caller opened the bracket itself, as for a BeginUpdate that takes
// arguments: the guard only closes it.
struct TUpdateBegun {};
inline constexpr TUpdateBegun cUpdateBegun{};

template <class T, class... TEndArgs> class TUpdateGuard {
public:
    // aEndArgs are what EndUpdate is called with (the font container's dispatch flag).
    explicit TUpdateGuard(T& aObject, TEndArgs... aEndArgs) : fObject(aObject), fEndArgs(aEndArgs...) {
        fObject.BeginUpdate();
    }
    TUpdateGuard(TUpdateBegun, T& aObject, TEndArgs... aEndArgs) : fObject(aObject), fEndArgs(aEndArgs...) {}
    ~TUpdateGuard() noexcept(false) {
        if (std::uncaught_exceptions() == fUncaught) {
            End();
            return;
        }
        try {
            End();
        } catch (...) {
        }
    }
    TUpdateGuard(const TUpdateGuard&) = delete;
    TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
    void End() {
        std::apply([this](auto... aArgs) { fObject.EndUpdate(aArgs...); }, fEndArgs);
    }

    T& fObject;
    std::tuple<TEndArgs...> fEndArgs;
    const int fUncaught = std::uncaught_exceptions();
};

} // namespace foundation
