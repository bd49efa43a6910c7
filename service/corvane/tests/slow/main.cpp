// The slow tests' program: before any thread exists it takes a mount namespace of its own, so that a
// test may mount a small file system that nobody else sees and that goes with the process.
#include "slowfixture.h"

#include <sched.h>
#include <sys/mount.h>

namespace slowtest {
bool gPrivateMounts = false;
}

int main(int argc, char** argv) {
    slowtest::gPrivateMounts =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
