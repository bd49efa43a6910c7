// A service host for node tests: a fresh machine root with a new catalogue, a pipe server of its
// own name, and only the modules and nodes a test asks for.
#pragma once

#include "service/db/sqlite3.h"
#include "service/host/modules.h"
#include "service/host/pipeserver.h"

#include <memory>
#include <string>
#include <typeinfo>

namespace service::testing {

class TTestServiceHost {
public:
    // Makes the root and clears the process's registered classes; nothing runs yet.
    TTestServiceHost();
    // Stops the service (if running) and removes the root.
    ~TTestServiceHost();
    TTestServiceHost(const TTestServiceHost&) = delete;
    TTestServiceHost& operator=(const TTestServiceHost&) = delete;

    template <class T> void AddModule() { TAbstractCorvaneModule::Register<T>(); }
    template <class T> void AddNode() { TPipeServerNode::Register<T>(); }

    // Creates and upgrades the databases without starting the service, so a test can fill the
    // catalogue before the modules first see it.
    bool CreateDatabases(std::string* aError = nullptr);
    // Starts the service and waits until it runs; false with the service's error otherwise.
    bool Start(std::string* aError = nullptr);
    // Stops and frees the instance; the root and its databases stay for a later Start.
    void Stop();

    TCorvaneInstance& Instance() { return *fInstance; }
    bool Running() const { return fInstance != nullptr; }
    // The running module of exactly class T, from any thread (tests only).
    template <class T> T& Module() {
        foundation::TLockGuard guard(fInstance->Modules());
        for (int i = 0; i < fInstance->Modules().Count(); ++i) {
            TAbstractCorvaneModule* module = fInstance->Modules().Items(i);
            if (typeid(*module) == typeid(T)) return static_cast<T&>(*module);
        }
        throw std::runtime_error(std::string("no module ") + typeid(T).name());
    }
    // The running node of that id, or null.
    TVQKDXCommandNode* Node(uint32_t aNodeId);

    const std::string& Root() const { return fRoot; }
    const std::string& PipeName() const { return fPipeName; }
    // Listens on another pipe name from the next Start (the client library's fixed name).
    void SetPipeName(const std::string& aName) { fPipeName = aName; }
    // A connection of the test's own to the main catalogue (opened on first use).
    TSQLite3Connection& DB();
    // The first field of the first row as text ("" without a row, "NULL" for null); raises on error.
    std::string Scalar(const std::string& aSQL);
    // Runs a statement; raises on error.
    void Exec(const std::string& aSQL);

private:
    std::string fRoot;
    std::string fPipeName;
    std::unique_ptr<TCorvaneInstance> fInstance;
    std::unique_ptr<TSQLite3Connection> fDB;
};

} // namespace service::testing
