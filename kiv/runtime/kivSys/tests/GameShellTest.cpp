#include "kivSys/GameShell.h"

#include "kivSys/Assert.h"
#include "kivSys/SetThreadName.h"
#include "platform/Debugger.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
struct CountingCallback : kiv::UpdateLoopCallback
{
    void Update() override { ++m_calls; }
    int m_calls = 0;
};

TEST(GameShellTest, UpdateLoopCallbacksAreListedInOrderAndLeaveWhenDestroyed)
{
    kiv::test::ScopedAssertRecorder shell;
    CountingCallback a;
    {
        CountingCallback b;
        shell.AddUpdateLoopCallback(&a);
        shell.AddUpdateLoopCallback(&b);
        shell.AddUpdateLoopCallback(&a);
        shell.AddUpdateLoopCallback(nullptr);
        ASSERT_EQ(3u, shell.GetNumUpdateLoopCallbacks());
        EXPECT_EQ(&b, shell.GetUpdateLoopCallback(1));
        shell.RemoveUpdateLoopCallback(&a); // the first entry only
        EXPECT_EQ(&b, shell.GetUpdateLoopCallback(0));
        EXPECT_EQ(&a, shell.GetUpdateLoopCallback(1));
    }
    EXPECT_EQ(1u, shell.GetNumUpdateLoopCallbacks()); // b removed itself
    EXPECT_EQ(&a, shell.GetUpdateLoopCallback(0));
    EXPECT_EQ(nullptr, shell.GetUpdateLoopCallback(1));
    shell.RemoveUpdateLoopCallback(&a);
    EXPECT_EQ(0u, shell.GetNumUpdateLoopCallbacks());
}

TEST(GameShellTest, WithoutAShellReportsGoToTheDebuggerOutputAndBreak)
{
    kiv::GameShell* saved = g_pGameShell;
    g_pGameShell = nullptr;
    testing::internal::CaptureStderr();
    char* slot = nullptr;
    bool goOn = kiv::AssertFailed("lonely.cpp", 3, "no shell", &slot, kiv::kAssertCode);
    std::string output = testing::internal::GetCapturedStderr();
    g_pGameShell = saved;
    EXPECT_FALSE(goOn);
    EXPECT_EQ("Assertion Failed: lonely.cpp(3):\nno shell\n", output);
}

TEST(GameShellDeathTest, FatalErrorWithoutShellOrDebuggerEndsTheProcess)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            g_pGameShell = nullptr;
            kiv::FatalError("Out of memory in %s", "MainHeap");
        },
        testing::ExitedWithCode(1), "Out of memory in MainHeap");
}

std::string ThreadName(kiv::uint32 tid)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(SetThreadNameTest, NamesTheCallerOrAnotherThreadCutTo15Characters)
{
    kiv::uint32 tid = 0;
    std::string ownName, otherName;
    bool named = false, checked = false;
    std::mutex lock;
    std::condition_variable cv;
    std::thread worker([&] {
        tid = platform::GetCallingThreadId();
        kiv::SetThreadName(kiv::kThreadIdCaller, "kivMulticoreWorkerThread");
        ownName = ThreadName(tid);
        std::unique_lock<std::mutex> l(lock);
        named = true;
        cv.notify_all();
        cv.wait(l, [&] { return checked; });
    });
    {
        std::unique_lock<std::mutex> l(lock);
        cv.wait(l, [&] { return named; });
        kiv::SetThreadName(tid, "FileSystem");
        otherName = ThreadName(tid);
        checked = true;
        cv.notify_all();
    }
    worker.join();
    EXPECT_EQ("kivMulticoreWor", ownName);
    EXPECT_EQ("FileSystem", otherName);
    kiv::SetThreadName(0x7FFFFFF0u, "nobody"); // no such thread: nothing happens
    kiv::SetThreadName(kiv::kThreadIdCaller, nullptr);
}
} // namespace
