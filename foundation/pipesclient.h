// The client end of the log pipe: one message, one short transaction with the viewer.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/pipestypes.h"

#include <atomic>
#include <string>

namespace foundation {

class TPipeClient : public TObjectEx {
public:
    // The pipe aPipe on aServer; an empty server is the local computer, the only one we reach.
    TPipeClient(const std::string& aServer, const std::string& aPipe);
    FOUNDATION_CLASS(TPipeClient);

    // Sends one message and returns the viewer's reply text, or empty when nothing was sent or no
    // reply came. A text above 8096 characters is cut to them in aMessage itself.
    std::string SendMessage(TNamedPipeObject& aMessage);

    const std::string& PipeName() const { return fPipeName; }
    // The local name the socket is found by.
    const std::string& LocalName() const { return fLocalName; }
    // Waits of the transaction; tests shorten them.
    void SetWaits(int aInstanceWaitMs, int aTransactionMs) {
        fInstanceWaitMs = aInstanceWaitMs;
        fTransactionMs = aTransactionMs;
    }

private:
    std::string fPipeName;
    std::string fLocalName;
    bool fRemote = false;
    // Changed from another thread than the one that sends.
    std::atomic<int> fInstanceWaitMs{1000};
    std::atomic<int> fTransactionMs{500};
};

} // namespace foundation
