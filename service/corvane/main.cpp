// corvane: the font-management service.
#include "platform/service.h"
#include "platform/system.h"
#include "service/host/vqkdx.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before any thread exists, so that only the control handler receives stop and shutdown.
    platform::BlockServiceControlSignals();
    platform::LimitRetainedMemory();
    return service::RunServiceProgram(std::vector<std::string>(argv, argv + argc));
}
