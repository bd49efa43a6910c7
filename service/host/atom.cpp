#include "service/host/atom.h"

#include "foundation/exceptionhandler.h"
#include "platform/messages.h"

namespace service {

TGlobalAtom::TGlobalAtom(const std::string& aName, bool aPersistent)
    : fName(aName), fPersistent(aPersistent) {}

TGlobalAtom::~TGlobalAtom() {
    if (fIsOpen)
        foundation::TExceptionHandler::StoreException(
            foundation::Format("Destroying an atom that is still open \"%s\"", {fName}));
}

void TGlobalAtom::CheckClosed() const {
    if (fIsOpen) RaiseFmt("Destroying an atom that is still open \"%s\"", {fName});
}

void TGlobalAtom::Open() {
    if (fIsOpen) RaiseFmt("Opening an atom that is already open \"%s\"", {fName});
    fAtom = platform::GlobalAddAtom(fName);
    fIsOpen = true;
}

void TGlobalAtom::Close() {
    if (!fIsOpen) RaiseFmt("Closing an atom that is not open \"%s\"", {fName});
    fIsOpen = false;
    if (!fPersistent && fAtom != 0) platform::GlobalDeleteAtom(fAtom);
}

bool TGlobalAtom::Exists() const {
    return platform::GlobalFindAtom(fName) != 0;
}

uint32_t TGlobalAtom::ForceDeleteAtom() {
    uint32_t count = 0;
    while (uint16_t atom = platform::GlobalFindAtom(fName)) {
        if (!platform::GlobalDeleteAtom(atom)) break;
        ++count;
    }
    return count;
}

} // namespace service
