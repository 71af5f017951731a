// The program as a process: a small helper program runs the shell's start-up
// and main loop, and the test ends it or watches it end.
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct ChildResult
{
    int m_status = 0;
    std::string m_output;
};

// Starts the helper in `mode`; with `signal`, sends it once the main loop runs.
ChildResult RunHelper(const char* mode, int signal)
{
    ChildResult result;
    int ready[2];
    int output[2];
    if (pipe(ready) != 0 || pipe(output) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(output[1], 1);
        dup2(output[1], 2);
        close(ready[0]);
        close(output[0]);
        setenv("KIV_SHELL_READY_FD", std::to_string(ready[1]).c_str(), 1);
        execl(KIV_SHELL_HELPER_PATH, "kivShellHelper", mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    close(output[1]);
    if (signal)
    {
        char r = 0;
        if (read(ready[0], &r, 1) == 1)
            kill(child, signal);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(output[0], buffer, sizeof(buffer))) > 0)
        result.m_output.append(buffer, size_t(n));
    waitpid(child, &result.m_status, 0);
    close(ready[0]);
    close(output[0]);
    return result;
}

TEST(ShellProcessTest, InterruptOrTerminateEndsTheRunCleanlyWithoutLeaks)
{
    for (int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(signal);
        kiv::test::ShellGameFolder folder;
        const ChildResult child = RunHelper("run", signal);
        ASSERT_TRUE(WIFEXITED(child.m_status)) << child.m_output;
        EXPECT_EQ(0, WEXITSTATUS(child.m_status)) << child.m_output;
        EXPECT_EQ(std::string::npos, child.m_output.find("Memory leak")) << child.m_output;
        EXPECT_NE(std::string::npos, child.m_output.find("Congratulations! No memory leaks!")) << child.m_output;
        EXPECT_NE(std::string::npos, folder.Read("kivShellHelper.log").find("log closed"));
    }
}

// Regression: the output written before a forced end (a second Ctrl-C ends the
// program at once, as a kill does) stayed in the output buffer and was lost
// when the output went to a file or a pipe.
TEST(ShellProcessTest, OutputBeforeAForcedEndIsKept)
{
    kiv::test::ShellGameFolder folder;
    const ChildResult child = RunHelper("run", SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(child.m_status)) << child.m_output;
    EXPECT_NE(std::string::npos, child.m_output.find("*** USING MULTI THREADED FILE SYSTEM")) << child.m_output;
}

TEST(ShellProcessTest, ARealLeakIsStillReported)
{
    const ChildResult child = RunHelper("leak", 0);
    ASSERT_TRUE(WIFEXITED(child.m_status)) << child.m_output;
    EXPECT_NE(std::string::npos, child.m_output.find("Memory leak: Ptr = ")) << child.m_output;
}
} // namespace
