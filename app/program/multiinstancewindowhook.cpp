/*
 * Ties the one-instance handler to the window's event loop: each time the handler's descriptor
 * becomes readable, its pending input is processed in the main thread.
 */
#include "app/program/multiinstancewindowhook.h"

#include "app/client/multiinstance.h"

#include <QSocketNotifier>
#include <QWidget>

namespace app {

TMultiInstanceWindowHook::TMultiInstanceWindowHook(TMultiInstanceHandler& aHandler, QWidget& aMainWindow)
    : QObject(&aMainWindow), fHandler(aHandler) {
    fHandler.SetMainWindow();
    // Without a valid descriptor no notifier is made, and Listening() stays false.
    if (fHandler.Fd() < 0) return;
    fNotifier = std::make_unique<QSocketNotifier>(fHandler.Fd(), QSocketNotifier::Read);
    connect(fNotifier.get(), &QSocketNotifier::activated, this, [this] { fHandler.Process(); });
}

TMultiInstanceWindowHook::~TMultiInstanceWindowHook() = default;

} // namespace app
