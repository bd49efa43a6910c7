// A named entry of the machine's global atom table. A persistent atom stays in the table when it
// is closed, until the machine restarts.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <string>

namespace service {

using foundation::Exception;

FOUNDATION_EXCEPTION(EGlobalAtomException, Exception);

class TGlobalAtom : public foundation::TObjectEx {
public:
    explicit TGlobalAtom(const std::string& aName, bool aPersistent = false);
    // Freeing an atom that is still open is the owner's fault; it is reported, not raised.
    ~TGlobalAtom() override;
    FOUNDATION_CLASS(TGlobalAtom, EGlobalAtomException);

    void Open();
    void Close();
    bool Exists() const;
    // Deletes the atom of the name until none is left; the number of deletions.
    uint32_t ForceDeleteAtom();
    // The check Destroy makes: raises when the atom is still open.
    void CheckClosed() const;

    const std::string& Name() const { return fName; }
    uint16_t Atom() const { return fAtom; }
    bool Persistent() const { return fPersistent; }
    void SetPersistent(bool aValue) { fPersistent = aValue; }
    bool IsOpen() const { return fIsOpen; }

private:
    std::string fName;
    uint16_t fAtom = 0;
    bool fPersistent;
    bool fIsOpen = false;
};

} // namespace service
