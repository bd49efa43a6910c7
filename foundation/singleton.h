// A lazily created single instance with a guarded shutdown. Front-end classes derive from an
// instantiation and raise their own exception class E.
#pragma once

#include "foundation/listsupport.h"

#include <cstdint>

namespace foundation {

template <class T, class E = Exception> class TSingleton : public TObjectEx {
public:
    enum TState : uint8_t { ssNone = 0, ssCreating = 1, ssAlive = 2, ssFreeing = 3, ssFreed = 4 };

    static T& Instance() {
        Shared& s = State();
        if (s.fState == ssFreeing) throw E("It is not wise to talk to me while I'm moving out of here!");
        if (s.fState == ssFreed) throw E("You are too late, as I'm already gone...");
        TLockGuard guard(s.fLock);
        // Checked again under the lock: a caller that waited while the instance was freed must not
        // make a new one.
        if (s.fState == ssFreeing) throw E("It is not wise to talk to me while I'm moving out of here!");
        if (s.fState == ssFreed) throw E("You are too late, as I'm already gone...");
        if (!s.fInstance) {
            // T's constructor asked for the instance again.
            if (s.fState == ssCreating) throw E("It's me again, so big problem here...");
            s.fState = ssCreating;
            try {
                s.fInstance = new T();
            } catch (...) {
                s.fState = ssNone; // a failed construction may be retried
                throw;
            }
            s.fState = ssAlive;
        }
        return *s.fInstance;
    }

    // Frees the instance; the singleton is then gone for good.
    static void FreeInstance() {
        Shared& s = State();
        if (!s.fInitialised) throw Exception("This singleton has already been freed!");
        s.fInitialised = false;
        T* instance = nullptr;
        {
            TLockGuard guard(s.fLock);
            if (s.fState == ssFreed) return;
            s.fState = ssFreeing;
            instance = s.fInstance;
            s.fInstance = nullptr;
        }
        // Deleted outside the lock: the instance may wait for a thread that is itself asking for
        // the instance (and is refused once it gets the lock).
        delete instance;
        s.fState = ssFreed;
    }

    static TState GetState() { return State().fState.load(); }

private:
    struct Shared {
        T* fInstance = nullptr;
        std::atomic<TState> fState{ssNone};
        bool fInitialised = true;
        TCriticalSection fLock{"TSingleton.fLock"};
        // At process end, as the declaring unit finalises.
        ~Shared() {
            if (fInitialised) {
                fInitialised = false;
                fState = ssFreeing; // other threads are refused rather than handed a dying instance
                T* instance = fInstance;
                fInstance = nullptr;
                delete instance;
                fState = ssFreed;
            }
        }
    };
    static Shared& State() {
        static Shared shared;
        return shared;
    }
};

} // namespace foundation
