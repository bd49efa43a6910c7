// A program that needs pipes and nothing else of the platform: its link must not bring in OpenSSL
// or SQLite.
#include "platform/pipe.h"

#include <cstdio>

int main() {
    std::printf("%s\n", platform::PipePath("probe").c_str());
    return 0;
}
