#include "platform/CrashHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
volatile int* volatile g_crashTarget = reinterpret_cast<int*>(16);
volatile int g_crashDivisor = 0;

// Faults on purpose, past the sanitizers' own checks (they would end the
// child with their report instead of the fault).
__attribute__((noinline, no_sanitize("address", "undefined"))) void CrashHelperFault(const char* mode)
{
    if (std::strcmp(mode, "write16") == 0)
        *g_crashTarget = 1;
    else if (std::strcmp(mode, "divide") == 0)
        g_crashDivisor = 7 / g_crashDivisor;
    else if (std::strcmp(mode, "abort") == 0)
        std::abort();
}

// The child's side: installed from a static initialiser when the test program
// is started again with KIV_CRASH_HELPER=<mode> and KIV_CRASH_PREFIX=<prefix>.
struct CrashHelperMode
{
    CrashHelperMode()
    {
        const char* mode = std::getenv("KIV_CRASH_HELPER");
        const char* prefix = std::getenv("KIV_CRASH_PREFIX");
        if (!mode || !prefix)
            return;
        if (!platform::InstallCrashHandler(prefix, nullptr))
            _exit(3);
        CrashHelperFault(mode);
        _exit(4); // the crash did not happen
    }
} s_crashHelperMode;

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts this program again in crash mode; returns the files' texts.
void RunCrashingChild(const char* mode, int* signal, std::string* report, std::string* dump)
{
    char folder[] = "/tmp/kivcrashXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string prefix = std::string(folder) + "/game";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        setenv("KIV_CRASH_HELPER", mode, 1);
        setenv("KIV_CRASH_PREFIX", prefix.c_str(), 1);
        execl("/proc/self/exe", "kivPlatform_tests", "--gtest_list_tests", static_cast<char*>(nullptr));
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    *signal = WTERMSIG(status);
    // One report and one dump, named after the prefix and the time.
    FILE* list = popen(("ls " + std::string(folder)).c_str(), "r");
    char name[256];
    while (list && std::fgets(name, sizeof(name), list))
    {
        std::string file(name);
        file.erase(file.find_last_not_of('\n') + 1);
        EXPECT_EQ(0u, file.find("game_2")) << file;
        if (file.size() > 11 && file.compare(file.size() - 11, 11, "_report.txt") == 0)
            *report = ReadWhole(std::string(folder) + "/" + file);
        else if (file.size() > 10 && file.compare(file.size() - 10, 10, ".crashdump") == 0)
            *dump = ReadWhole(std::string(folder) + "/" + file);
        else
            ADD_FAILURE() << "unexpected file " << file;
    }
    if (list)
        pclose(list);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

TEST(CrashHandlerTest, ACrashingChildLeavesAReportAndADumpAndDiesOfItsSignal)
{
    struct Case
    {
        const char* m_mode;
        int m_signal;
        const char* m_codeLine;
    } kCases[] = {
        {"write16", SIGSEGV,
         "Exception code: Access violation (c0000005):  (Write to address: 0x00000010)\r\nException address: 0x"},
        {"divide", SIGFPE, "Exception code: Integer divide by zero (c0000094): Exception address: 0x"},
        {"abort", SIGABRT, "Exception code: 0x40000015\r\nException address: 0x"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_mode);
        int signal = 0;
        std::string report, dump;
        RunCrashingChild(c.m_mode, &signal, &report, &dump);
        EXPECT_EQ(c.m_signal, signal);
        EXPECT_EQ(0u, report.find("Exception at: ")) << report;
        EXPECT_NE(std::string::npos, report.find(c.m_codeLine)) << report;
        EXPECT_NE(std::string::npos, report.find(": kivPlatform_tests+0x")) << report; // a frame of ours
        EXPECT_NE(std::string::npos, report.find("CPU info:\r\n---------\r\nEAX = 0x")) << report;
        EXPECT_NE(std::string::npos, report.find("\r\nEBP = 0x")) << report;
        EXPECT_NE(std::string::npos, dump.find("signal: " + std::to_string(c.m_signal) + "\n")) << dump;
        EXPECT_NE(std::string::npos, dump.find("\nstack:\n")) << dump;
        EXPECT_NE(std::string::npos, dump.find("\nmodules:\n")) << dump;
        EXPECT_NE(std::string::npos, dump.find("kivPlatform_tests")) << dump;
    }
}

TEST(CrashHandlerTest, SignalsMapToTheReportTable)
{
    EXPECT_STREQ("Access violation", platform::GetExceptionName(platform::GetExceptionCode(SIGSEGV, SEGV_MAPERR)));
    EXPECT_STREQ("Data misalignment", platform::GetExceptionName(platform::GetExceptionCode(SIGBUS, BUS_ADRALN)));
    EXPECT_STREQ("Page error", platform::GetExceptionName(platform::GetExceptionCode(SIGBUS, BUS_OBJERR)));
    EXPECT_STREQ("Floating point division by zero",
                 platform::GetExceptionName(platform::GetExceptionCode(SIGFPE, FPE_FLTDIV)));
    EXPECT_STREQ("Priviledged instruction", platform::GetExceptionName(platform::GetExceptionCode(SIGILL, ILL_PRVOPC)));
    EXPECT_STREQ("Illegal instruction", platform::GetExceptionName(platform::GetExceptionCode(SIGILL, ILL_ILLOPC)));
    EXPECT_EQ(nullptr, platform::GetExceptionName(platform::GetExceptionCode(SIGABRT, 0)));
}

TEST(CrashHandlerTest, ReadFaultsSayReadAndTheDateIsDayMonthYear)
{
    platform::CrashInfo info;
    std::memset(&info, 0, sizeof(info));
    info.m_exceptionCode = platform::GetExceptionCode(SIGSEGV, SEGV_MAPERR);
    info.m_faultAddress = 0xdeadbeef;
    info.m_eip = 0x08048000;
    const platform::CrashTime time = {2026, 3, 7, 9, 5, 1};
    char out[1024];
    platform::FormatCrashReport(info, time, "0x08048000: x+0x00000000\r\n", out, sizeof(out));
    EXPECT_EQ(0u, std::string(out).find("Exception at: 07/03/2026 at 09:05:01\r\nException code: Access violation "
                                        "(c0000005):  (Read of address: 0xdeadbeef)\r\nException address: "
                                        "0x08048000\r\n\r\n0x08048000: x+0x00000000\r\n\r\nCPU info:"))
        << out;
    // A tiny buffer is cut, never overrun.
    char small[8];
    EXPECT_EQ(7u, platform::FormatCrashReport(info, time, "", small, sizeof(small)));
    EXPECT_STREQ("Excepti", small);
}
} // namespace
