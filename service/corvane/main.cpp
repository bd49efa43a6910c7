// corvane: the font-management service.
#include "platform/service.h"
#include "platform/system.h"
#include "service/db/loader.h"
#include "service/host/vqkdx.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before any thread exists, so that only the control handler receives stop and shutdown.
    platform::BlockServiceControlSignals();
    platform::LimitRetainedMemory();
    // The engine is set up before anything opens a database (the settings registry is one): its
    // memory statistics, one lock of the whole process around every allocation, can be turned off
    // only before its first use, and the parts of a large view read side by side queue on that lock.
    service::EnsureSQLiteLoaded();
    return service::RunServiceProgram(std::vector<std::string>(argv, argv + argc));
}
