#include "platform/InstanceLock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
TEST(InstanceLockTest, OneHolderAtATimeAndTheLockEndsWithItsProcess)
{
    char name[64];
    std::snprintf(name, sizeof(name), "KIVTEST_MUTEX_%d", int(getpid()));
    platform::InstanceLock first;
    ASSERT_EQ(platform::InstanceLock::kAcquired, first.TryAcquire(name));
    platform::InstanceLock second;
    EXPECT_EQ(platform::InstanceLock::kAlreadyHeld, second.TryAcquire(name));
    first.Release();
    EXPECT_EQ(platform::InstanceLock::kAcquired, second.TryAcquire(name));
    second.Release();

    // A child that takes the lock and is killed gives it up.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        platform::InstanceLock held;
        const char ok = held.TryAcquire(name) == platform::InstanceLock::kAcquired ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        for (;;)
            pause();
    }
    char ok = 0;
    ASSERT_EQ(1, read(ready[0], &ok, 1));
    EXPECT_EQ('y', ok);
    EXPECT_EQ(platform::InstanceLock::kAlreadyHeld, first.TryAcquire(name));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(platform::InstanceLock::kAcquired, first.TryAcquire(name));
    close(ready[0]);
    close(ready[1]);
    char path[512];
    ASSERT_TRUE(platform::InstanceLock::GetLockPath(name, path, sizeof(path)));
    first.Release();
    unlink(path);
}

TEST(InstanceLockTest, NamesWithFoldersAreRefused)
{
    platform::InstanceLock lock;
    EXPECT_EQ(platform::InstanceLock::kFailed, lock.TryAcquire("../escape"));
    EXPECT_EQ(platform::InstanceLock::kFailed, lock.TryAcquire(""));
}
} // namespace
