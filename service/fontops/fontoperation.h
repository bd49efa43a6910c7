// How the font operator hands work to the user's session and hears back.
#pragma once

#include "service/payloads/fontoperation.h"

namespace service {

class TFontOperatorWorkQueue;

// Completion of a session step: the queue handed over, and whether the session processed it.
class IFontLoaderIntfRequestReady {
public:
    virtual ~IFontLoaderIntfRequestReady() = default;
    virtual void LoaderRequestReady(TFontOperatorWorkQueue* aLoadQueue, bool aResult) = 0;
};

// Work done in the user's session for the font operator. A method returns false when nobody can
// take the work (the callback never comes); true means the callback comes exactly once, from
// another thread, with aResult true when the session processed the queue (each item's status then
// holds its outcome, 0 for success) or false when the session went away first.
class IFontLoaderInterface {
public:
    virtual ~IFontLoaderInterface() = default;
    virtual bool QueueLoad(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCallback) = 0;
    virtual bool QueueUnload(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCallback) = 0;
    virtual bool QueueDelete(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCallback) = 0;
    virtual bool QueueSave(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCallback) = 0;
    // Drops the pending steps of the callback; once it returns, the callback is never called for
    // them (a step that ran out of time).
    virtual void CancelRequests(IFontLoaderIntfRequestReady* aCallback) = 0;
};

} // namespace service
