#include "configutil/mutex.h"

#include "testsupport.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace configutil;

namespace {
class SingleInstanceTest : public cutest::TRootTest {};
} // namespace

TEST_F(SingleInstanceTest, ASecondProcessIsRefusedWhileTheFirstHoldsTheMutex) {
    ASSERT_TRUE(TAppMutex::CallerAquired());
    EXPECT_TRUE(MutexExists(kUtilityInstanceMutex));
    auto child = [] {
        pid_t pid = fork();
        if (pid == 0) _exit(TMutexInstance().Held() ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(child(), 1);
    TAppMutex::Release();
    EXPECT_FALSE(MutexExists(kUtilityInstanceMutex));
    EXPECT_EQ(child(), 0);
}
