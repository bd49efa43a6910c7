// The main window's part in the one-instance rule: once the window exists it listens on the
// handler's endpoint with the window's event loop, and hands over what arrives (another start's
// command line, the font-change broadcast). The window hears the events as its own.
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;
class QWidget;

namespace app {

class TMultiInstanceHandler;

class TMultiInstanceWindowHook : public QObject {
public:
    // Opens the handler's endpoint; the hook lives as long as the window, which owns it.
    TMultiInstanceWindowHook(TMultiInstanceHandler& aHandler, QWidget& aMainWindow);
    ~TMultiInstanceWindowHook() override;
    bool Listening() const { return fNotifier != nullptr; }

private:
    TMultiInstanceHandler& fHandler;
    std::unique_ptr<QSocketNotifier> fNotifier;
};

} // namespace app
