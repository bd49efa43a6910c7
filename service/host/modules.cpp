#include "service/host/modules.h"

namespace service {

// The lock's name needs the class name, which only the finished object knows: the base name
// stands in during construction.
TCorvaneModule::TCorvaneModule(TCorvaneInstance& aService)
    : TAbstractCorvaneModule(aService), fLock(std::string("TCorvaneModule") + "fLock") {
    LogString("Module created");
}

TCorvaneModule::~TCorvaneModule() {
    LogString("Module Destroyed");
}

bool TCorvaneModule::CheckLocked() {
    if (!fLock.CallerAcquired())
        RaiseFmt("Module \"%s\" was not thread locked, call .Acquire before using a module!", {ClassName()});
    return true;
}

} // namespace service
