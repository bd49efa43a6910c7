// The first window of the program: it owns the start-up machine, shows its messages in colour
// and closes with OK once start-up is complete. The user cannot close it; Escape aborts.
#pragma once

#include "app/client/starter.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTextEdit;
class QTimer;

namespace app {

class IStarterClient;

// The colour of a status line as 0xRRGGBB; aRandom (below 100) picks purple (odd) or olive (even)
// for a pause.
uint32_t SplashStatusColor(TStarterStatus aStatus, int aRandom);

class TSplashScreen : public QDialog {
public:
    TSplashScreen(IStarterClient& aClient, QWidget* aParent = nullptr);
    ~TSplashScreen() override;

    TLettrixStarter& Starter() { return *fStarter; }
    void StarterStatus(const std::string& aText, TStarterStatus aStatus);
    QTextEdit* Log() const { return fLog; }
    // Starts the machine and runs the dialog; true when start-up completed.
    bool Execute();

    // Random source for the pause colour; tests set it.
    std::function<int()> Random;

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;
    void reject() override {}

private:
    std::unique_ptr<TLettrixStarter> fStarter;
    QTextEdit* fLog;
    QTimer* fTimer;
};

} // namespace app
