#include "kivSys/DebugLog.h"

#include "platform/Debugger.h"
#include "platform/SystemInfo.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace DebugLog = kiv::DebugLog;

// Points the documents folder at a fresh temporary folder for each test.
class DebugLogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "debuglog_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        ASSERT_NE(nullptr, mkdtemp(buffer.data()));
        m_folder = buffer.data();
        const char* old = getenv("XDG_DOCUMENTS_DIR");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        setenv("XDG_DOCUMENTS_DIR", m_folder.c_str(), 1);
        // Every line is echoed to the debugger output; keep it out of the test log.
        m_previousSink = platform::GetDebugOutputSink();
        platform::SetDebugOutputSink(IgnoreDebugOutput);

        char exe[4096];
        char name[256];
        ASSERT_TRUE(platform::GetExecutablePath(exe, sizeof(exe)));
        ASSERT_TRUE(DebugLog::MakeFileName(exe, name, sizeof(name)));
        m_path = m_folder + "/" + name;
    }

    static void IgnoreDebugOutput(const char*) {}

    platform::DebugOutputSink m_previousSink = nullptr;

    void TearDown() override
    {
        DebugLog::Close();
        platform::SetDebugOutputSink(m_previousSink);
        remove(m_path.c_str());
        rmdir(m_path.c_str()); // the test that blocks the name with a folder
        rmdir(m_folder.c_str());
        if (m_hadOld)
            setenv("XDG_DOCUMENTS_DIR", m_old.c_str(), 1);
        else
            unsetenv("XDG_DOCUMENTS_DIR");
    }

    bool FileExists() const
    {
        struct stat st;
        return stat(m_path.c_str(), &st) == 0;
    }

    std::string ReadFile() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The file's lines without their "\r\n"; every line must end in one.
    std::vector<std::string> ReadLines() const
    {
        std::string text = ReadFile();
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(text.size(), start) << "text after the last line end";
        return lines;
    }

    // The message part of a line, after checking the prefix's form
    // "HH:MM:SS:mmm (tttt) > ".
    static std::string Message(const std::string& line, uint32_t* threadId = nullptr)
    {
        static const char kShape[] = "dd:dd:dd:ddd (";
        bool ok = line.size() > sizeof(kShape);
        for (size_t i = 0; ok && i + 1 < sizeof(kShape); ++i)
            ok = kShape[i] == 'd' ? isdigit(uint8_t(line[i])) != 0 : line[i] == kShape[i];
        unsigned hour = 0, minute = 0, second = 0, ms = 0, thread = 0;
        ok = ok && std::sscanf(line.c_str(), "%2u:%2u:%2u:%3u (%u)", &hour, &minute, &second, &ms, &thread) == 5;
        size_t close = line.find(") > ");
        // At least four digits of thread id between the parentheses.
        ok = ok && close != std::string::npos && close >= 18 && hour < 24 && minute < 60 && second <= 60;
        if (!ok)
        {
            ADD_FAILURE() << "bad prefix: " << line.substr(0, 40);
            return std::string();
        }
        if (threadId)
            *threadId = thread;
        return line.substr(close + 4);
    }

    // True when `text` is "<name> = <d>.<d> GB (<d> MB)".
    static bool IsMemoryLine(const std::string& text, const char* name)
    {
        char format[64];
        std::snprintf(format, sizeof(format), "%s = %%lf GB (%%d MB)%%n", name);
        double gigabytes = 0;
        int megabytes = 0;
        int end = 0;
        size_t dot = text.find('.');
        return std::sscanf(text.c_str(), format, &gigabytes, &megabytes, &end) == 2 && size_t(end) == text.size() &&
               dot != std::string::npos && text[dot + 2] == ' ' && megabytes >= 0;
    }

    std::string m_folder;
    std::string m_path;
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(DebugLogTest, OpenWritesTheBannerAndCloseTheLastLine)
{
    DebugLog::Open();
    ASSERT_TRUE(DebugLog::IsOpen());
    DebugLog::Print("[Render] Using DirectX %d", 11);
    DebugLog::Close();
    EXPECT_FALSE(DebugLog::IsOpen());

    std::vector<std::string> lines = ReadLines();
    ASSERT_EQ(7u, lines.size());
    std::vector<std::string> messages;
    for (const std::string& line : lines)
    {
        uint32_t thread = 0;
        messages.push_back(Message(line, &thread));
        EXPECT_EQ(platform::GetCurrentThreadId(), thread);
    }
    EXPECT_EQ("--- TELVAR log start ---", messages[0]);
    EXPECT_EQ("", messages[1]);
    EXPECT_TRUE(IsMemoryLine(messages[2], "Total RAM")) << messages[2];
    EXPECT_TRUE(IsMemoryLine(messages[3], "Avail RAM")) << messages[3];
    EXPECT_EQ(0u, messages[4].find("OS = ")) << messages[4];
    EXPECT_EQ("[Render] Using DirectX 11", messages[5]);
    EXPECT_EQ("--- TELVAR log closed ---", messages[6]);
}

TEST_F(DebugLogTest, PrintsWhileClosedWriteNothing)
{
    DebugLog::Print("before open");
    DebugLog::PrintWide(u"before open");
    DebugLog::Close(); // closing a log that is not open is harmless
    EXPECT_FALSE(FileExists());

    DebugLog::Open();
    DebugLog::Close();
    const std::string closed = ReadFile();
    DebugLog::Print("after close");
    DebugLog::PrintWide(u"after close");
    EXPECT_EQ(closed, ReadFile());
}

TEST_F(DebugLogTest, EachOpenReplacesThePreviousFile)
{
    DebugLog::Open();
    DebugLog::Print("first run");
    DebugLog::Close();
    ASSERT_NE(std::string::npos, ReadFile().find("first run"));

    DebugLog::Open();
    DebugLog::Close();
    std::string second = ReadFile();
    EXPECT_EQ(std::string::npos, second.find("first run"));
    EXPECT_NE(std::string::npos, second.find("--- TELVAR log start ---"));
}

TEST_F(DebugLogTest, FileThatCannotBeCreatedLeavesTheLogClosed)
{
    ASSERT_EQ(0, mkdir(m_path.c_str(), 0700)); // a folder in the way of the file
    DebugLog::Open();
    EXPECT_FALSE(DebugLog::IsOpen());
    DebugLog::Print("dropped");
    DebugLog::Close();
}

TEST_F(DebugLogTest, LongMessageIsCutToTheLineBuffer)
{
    DebugLog::Open();
    DebugLog::Print("%s", std::string(6000, 'x').c_str());
    DebugLog::Close();
    std::vector<std::string> lines = ReadLines();
    ASSERT_EQ(7u, lines.size());
    // The line, "\r\n" and the terminator fill the buffer exactly.
    EXPECT_EQ(size_t(DebugLog::kMaxLineBytes - 3), lines[5].size());
    EXPECT_EQ(std::string::npos, Message(lines[5]).find_first_not_of('x'));
}

std::vector<std::string>* s_debugOutput = nullptr;
void CaptureDebugOutput(const char* text)
{
    s_debugOutput->push_back(text);
}

TEST_F(DebugLogTest, LinesAreEchoedToTheDebuggerOutput)
{
    DebugLog::Open();
    std::vector<std::string> output;
    s_debugOutput = &output;
    platform::SetDebugOutputSink(CaptureDebugOutput);
    DebugLog::Print("echo %s", "me");
    platform::SetDebugOutputSink(IgnoreDebugOutput);
    s_debugOutput = nullptr;
    DebugLog::Close();

    ASSERT_EQ(3u, output.size());
    EXPECT_EQ("[QvLog] ", output[0]);
    EXPECT_EQ("echo me", Message(output[1]));
    EXPECT_EQ("\n", output[2]);
}

TEST_F(DebugLogTest, LinesFromSeveralThreadsNeverInterleave)
{
    const int kThreads = 4;
    const int kLinesEach = 50; // each line is flushed to the device: keep the test short
    DebugLog::Open();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i)
                DebugLog::Print("writer %d line %d", t, i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    DebugLog::Close();

    std::map<int, int> nextLine;        // per writer: the line expected next
    std::map<int, uint32_t> writerThread; // per writer: the id its lines carry
    std::map<uint32_t, int> threadWriter;
    for (const std::string& line : ReadLines())
    {
        uint32_t thread = 0;
        std::string message = Message(line, &thread);
        int writer = 0, index = 0;
        if (std::sscanf(message.c_str(), "writer %d line %d", &writer, &index) != 2)
            continue; // banner and closing line
        EXPECT_EQ(nextLine[writer]++, index) << line;
        if (writerThread.count(writer))
        {
            EXPECT_EQ(writerThread[writer], thread);
        }
        writerThread[writer] = thread;
        threadWriter[thread] = writer;
    }
    ASSERT_EQ(size_t(kThreads), nextLine.size());
    for (const auto& entry : nextLine)
        EXPECT_EQ(kLinesEach, entry.second);
    EXPECT_EQ(size_t(kThreads), threadWriter.size()); // distinct thread ids
}

TEST_F(DebugLogTest, WideMessagesAreFormattedAndWrittenAsText)
{
    struct Case
    {
        std::string expected;
        void (*print)();
    } kCases[] = {
        {"100% done", [] { DebugLog::PrintWide(u"%s", u"100% done"); }},
        {"50%", [] { DebugLog::PrintWide(u"%d%%", 50); }},
        {"[ 7|-3|2a|0X1F|12345678901]",
         [] { DebugLog::PrintWide(u"[%2d|%i|%x|%#X|%I64d]", 7, -3, 42, 31, 12345678901LL); }},
        {"3.14 |  2.5", [] { DebugLog::PrintWide(u"%-5.2f|%*.1f", 3.14159, 5, 2.5); }},
        {"adapter: Caf\xc3\xa9 GPU (narrow) x Z", [] {
             DebugLog::PrintWide(u"adapter: %ls (%hs) %hc %c", u"Caf\u00e9 GPU", "narrow", 'x', u'Z');
         }},
        {"\xe2\x82\xac \xf0\x9f\x98\x80 %q", [] { DebugLog::PrintWide(u"\u20ac \U0001F600 %q"); }},
        {"(null)", [] { DebugLog::PrintWide(u"%s", static_cast<const char16_t*>(nullptr)); }},
    };
    DebugLog::Open();
    for (const Case& c : kCases)
        c.print();
    DebugLog::Close();

    std::vector<std::string> lines = ReadLines();
    ASSERT_EQ(6u + KIV_ARRAY_COUNT(kCases), lines.size());
    for (size_t i = 0; i < KIV_ARRAY_COUNT(kCases); ++i)
    {
        SCOPED_TRACE(kCases[i].expected);
        EXPECT_EQ(kCases[i].expected, Message(lines[5 + i]));
    }
}

TEST(DebugLogNameTest, LogIsNamedAfterTheExecutableWithoutItsLastExtension)
{
    struct Case
    {
        const char* path;
        const char* expected; // null: refused
        uint32_t size;
    } kCases[] = {
        {"/usr/games/mipo", "mipo.log", 64},
        {"C:\\Games\\Mipo\\game.v2.exe", "game.v2.log", 64},
        {"/opt/a.b/tool", "tool.log", 64},
        {"plain.exe", "plain.log", 64},
        {"/x/", ".log", 64},
        {"/x/long-name.exe", nullptr, 8},
        {nullptr, nullptr, 64},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        char out[64] = "junk";
        bool ok = DebugLog::MakeFileName(c.path, out, c.size);
        EXPECT_EQ(c.expected != nullptr, ok);
        EXPECT_STREQ(c.expected ? c.expected : "", out);
    }
}

TEST(DebugLogNameTest, WindowsVersionsAreNamedByTheBannerTable)
{
    struct Case
    {
        int major, minor;
        bool workstation;
        const char* expected;
    } kCases[] = {
        {10, 0, true, "OS = Windows 8 or newer (build 42)"},
        {6, 2, false, "OS = Windows 8 or newer (build 42)"},
        {6, 1, true, "OS = Windows 7 (build 42)"},
        {6, 1, false, "OS = Windows Server 2008 R2 (build 42)"},
        {6, 0, true, "OS = Windows Vista (build 42)"},
        {6, 0, false, "OS = Windows Server 2008 (build 42)"},
        {5, 2, true, "OS = Windows Server 2003 (build 42)"},
        {5, 1, false, "OS = Windows XP (build 42)"},
        {5, 3, true, "OS = Windows XP (build 42)"},
        {5, 0, true, "OS = Legacy Windows (unsupported)"},
        {4, 9, true, "OS = Legacy Windows (unsupported)"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.expected);
        char out[128];
        DebugLog::FormatWindowsVersion(c.major, c.minor, 42, c.workstation, out, sizeof(out));
        EXPECT_STREQ(c.expected, out);
    }
}
} // namespace
