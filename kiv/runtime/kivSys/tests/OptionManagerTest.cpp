// The registry: lookup by any name, registration rules, observers and hooks,
// the usage text and writing options back.

#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"

#include "OptionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace kiv;

namespace
{
OptionManager* Manager()
{
    return OptionManager::Get();
}

// Puts the registry's hooks back after a test changed them.
class OptionManagerHooks : public ::testing::Test
{
protected:
    OptionManagerHooks() : m_saved(OptionManagerTestAccess::Save()) {}
    ~OptionManagerHooks() override { OptionManagerTestAccess::Restore(m_saved); }

    OptionManagerTestAccess::Hooks m_saved;
};

std::string ReadFile(const char* path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempPath()
{
    char path[] = "/tmp/kivOptionsWriteXXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0)
        close(fd);
    return path;
}
} // namespace

TEST(OptionManager, FindsAnOptionByAnyNameInAnyCase)
{
    Option<bool> option("Test/Manager/Find Me", false);
    option.AddName("findme");
    option.AddName("fm");
    EXPECT_EQ(3, option.GetNumNames());
    EXPECT_EQ(&option, Manager()->FindOptionByName("Test/Manager/Find Me"));
    EXPECT_EQ(&option, Manager()->FindOptionByName("TEST/MANAGER/FIND ME"));
    EXPECT_EQ(&option, Manager()->FindOptionByName("FindMe"));
    EXPECT_EQ(&option, Manager()->FindOptionByName("FM"));
    EXPECT_EQ(nullptr, Manager()->FindOptionByName("Test/Manager/Find"));
    EXPECT_EQ(nullptr, Manager()->FindOptionByName("findme2"));
}

TEST(OptionManager, NewestOptionWinsAndRemovalUnregisters)
{
    int contextA = 0;
    int contextB = 0;
    Option<int> older("Test/Manager/Shared Name", 1, &contextA);
    {
        Option<int> newer("Test/Manager/Shared Name", 2, &contextB);
        EXPECT_EQ(&newer, Manager()->FindOptionByName("test/manager/shared name"));
        EXPECT_EQ(&newer, *Manager()->GetOptions().begin()) << "registration pushes at the front";
    }
    EXPECT_EQ(&older, Manager()->FindOptionByName("Test/Manager/Shared Name"));
    EXPECT_EQ(&contextA, older.GetContext());
}

TEST(OptionManager, UsageLines)
{
    Option<int> ranked("Test/Manager/Usage Int", 7);
    ranked.AddName("usageint");
    ranked.SetHelp("How many.");
    Option<const char*> text("Test/Manager/Usage Text", "abc");
    Option<bool> flag("Test/Manager/Usage Bool", false);

    DebugString all;
    Manager()->PrintUsage(all, kOptionTypeAll);
    const std::string usage = all.CStr();
    EXPECT_NE(std::string::npos,
              usage.find("    [-Test/Manager/Usage Int|-usageint]=<int>  [=7]    How many.\n"));
    EXPECT_NE(std::string::npos, usage.find("    -Test/Manager/Usage Text=<const char*>  [=\"abc\"]\n"));
    EXPECT_NE(std::string::npos, usage.find("    -Test/Manager/Usage Bool=<bool>  [=false]\n"));
    EXPECT_LT(usage.find("Usage Bool"), usage.find("Usage Text")) << "newest first";

    DebugString ints;
    Manager()->PrintUsage(ints, kOptionTypeInt | kOptionTypeString);
    const std::string some = ints.CStr();
    EXPECT_NE(std::string::npos, some.find("Usage Int"));
    EXPECT_NE(std::string::npos, some.find("Usage Text"));
    EXPECT_EQ(std::string::npos, some.find("Usage Bool"));
}

TEST(OptionManager, WritesChangedOptionsWithTheirSavedValues)
{
    OptionManagerTestAccess::ClearUnknownOptions();
    Option<int> display("Test/Manager/Timer Display Type", 3);
    Option<int> unchanged("Test/Manager/Unchanged", 1);
    Option<const char*> text("Test/Manager/Written", "d");
    display.SetFromString("1", "-x=1", kOptionSourceArgFile);
    display.SetFromString("2", "-x=2", kOptionSourceCommandLine);
    text.Set("two words");
    Manager()->ParseCommandLine("-unknownwritten=\"x y\"", kOptionSourceArgFile);

    const std::string path = TempPath();
    OptionManagerTestAccess::ClearDidRemoveOptions();
    Manager()->WriteOptions(true, path.c_str(), false);
    std::string written = ReadFile(path.c_str());
    EXPECT_NE(std::string::npos, written.find("-\"Test/Manager/Timer Display Type\"=1\n")) << written;
    EXPECT_NE(std::string::npos, written.find("-Test/Manager/Written=\"two words\"\n")) << written;
    EXPECT_EQ(std::string::npos, written.find("Unchanged")) << written;
    EXPECT_NE(std::string::npos, written.find("-unknownwritten=\"x y\"\n")) << written;
    EXPECT_LT(written.find("Written"), written.find("Timer Display Type")) << "newest first";

    OptionManagerTestAccess::ClearDidRemoveOptions();
    Manager()->WriteOptions(false, path.c_str(), true);
    written = ReadFile(path.c_str());
    EXPECT_NE(std::string::npos, written.find("-\"Test/Manager/Timer Display Type\"=2\n")) << "current values";
    EXPECT_NE(std::string::npos, written.find("-Test/Manager/Unchanged=1\n"));
    EXPECT_EQ(std::string::npos, written.find("unknownwritten"));
    unlink(path.c_str());
    OptionManagerTestAccess::ClearUnknownOptions();
}

TEST(OptionManager, WrittenTextsReadBackWhole)
{
    // Values holding separators, quotes or comment signs are quoted on the way
    // out, so the file gives back what was written.
    const char* const kTexts[] = {"plain",    "two words", "say \"hi\" # now?", "\"",        "a\"b",
                                  "\"\" lead", "end \"",    "tab\there",           "question?", ""};
    for (const char* text : kTexts)
    {
        SCOPED_TRACE(text);
        Option<const char*> option("Test/Manager/Round Trip", "default");
        option.Set(text);
        const std::string path = TempPath();
        OptionManagerTestAccess::ClearDidRemoveOptions();
        Manager()->WriteOptions(false, path.c_str(), false);
        option.Set("other");
        Manager()->ParseFile(path.c_str(), false);
        unlink(path.c_str());
        EXPECT_STREQ(text, option.GetSavedValue());
    }
}

TEST(OptionManager, WritingToAnUnwritablePathIsLogged)
{
    kivtest::TraceCapture capture;
    OptionManagerTestAccess::ClearDidRemoveOptions();
    Manager()->WriteOptions(false, "/nonexistent/dir/out.arg", false);
    EXPECT_TRUE(capture.Has("Could not open file '/nonexistent/dir/out.arg' for writing (No such file or directory)"));
}

TEST(OptionManager, ParsedFileIsTheDefaultFileToWrite)
{
    const std::string path = TempPath();
    {
        std::ofstream out(path);
        out << "-filedefaulttest=1\n";
    }
    Option<int> option("Test/Manager/File Default", 0);
    option.AddName("filedefaulttest");
    Manager()->ParseFile(path.c_str(), false);
    EXPECT_EQ(1, option.GetSavedValue());
    option.SetFromString("5", "-x=5", kOptionSourceLive);
    OptionManagerTestAccess::ClearDidRemoveOptions();
    Manager()->WriteOptions(false, nullptr, false);
    EXPECT_NE(std::string::npos, ReadFile(path.c_str()).find("-\"Test/Manager/File Default\"=5\n"));
    unlink(path.c_str());
}

namespace
{
std::vector<int> s_order;
template <int N>
void Observer(OptionBase* option)
{
    (void)option;
    s_order.push_back(N);
}
void Eleventh(OptionBase* option)
{
    (void)option;
    s_order.push_back(11);
}

std::vector<std::string> s_events;
void OnAdded(OptionBase* option)
{
    s_events.push_back(std::string("added ") + option->GetName(0));
}
void OnRemoved(OptionBase* option)
{
    s_events.push_back(std::string("removed ") + option->GetName(0) + " " + option->GetTypeName());
}
void OnLimits(OptionBase* option)
{
    s_events.push_back(std::string("limits ") + option->GetName(0));
}
} // namespace

TEST_F(OptionManagerHooks, TenObserversRunInOrderAndAnEleventhIsRefused)
{
    for (int i = 0; i < OptionManager::kMaxPostModifyCallbacks; ++i)
        ASSERT_EQ(nullptr, m_saved.postModify[i]) << "the test needs free slots";
    OptionManager::OptionCallback observers[] = {Observer<1>, Observer<2>, Observer<3>, Observer<4>, Observer<5>,
                                                 Observer<6>, Observer<7>, Observer<8>, Observer<9>, Observer<10>};
    for (OptionManager::OptionCallback callback : observers)
        Manager()->RegisterOnPostModify(callback);
    {
        kivtest::AssertRecorder recorder;
        Manager()->RegisterOnPostModify(Eleventh);
#if KIV_DEVELOPMENT
        EXPECT_EQ(1, recorder.Count("Trying to register too many OnPostModify callbacks."));
#endif
    }
    s_order.clear();
    Option<int> option("Test/Manager/Observed", 0);
    option.Set(1);
    const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(expected, s_order);
}

TEST_F(OptionManagerHooks, ToolLinkHooks)
{
    s_events.clear();
    Manager()->SetOnOptionAdded(OnAdded);
    Manager()->SetOnOptionRemoved(OnRemoved);
    Manager()->SetOnOptionLimitsChanged(OnLimits);
    {
        Option<float> option("Test/Manager/Hooked", 0.0f);
        option.SetLimits(FloatRange(0.0f, 1.0f, 0.5f));
        CommandOption command("Test/Manager/Hooked Command", nullptr);
    }
    const std::vector<std::string> expected = {
        "added Test/Manager/Hooked", "limits Test/Manager/Hooked", "added Test/Manager/Hooked Command",
        "removed Test/Manager/Hooked Command command", "removed Test/Manager/Hooked float"};
    EXPECT_EQ(expected, s_events);
#if KIV_DEVELOPMENT
    kivtest::AssertRecorder recorder;
    Manager()->SetOnOptionAdded(OnAdded);
    EXPECT_EQ(1, recorder.Count("m_onOptionAdded == 0"));
#endif
}

#if KIV_DEVELOPMENT
TEST(OptionManager, NamingRulesAreAsserted)
{
    kivtest::AssertRecorder recorder;
    Option<int> first("Test/Manager/Duplicate", 0);
    first.AddName("dupshort");
    {
        Option<int> second("TEST/MANAGER/DUPLICATE", 0);
        EXPECT_EQ(1, recorder.Count("option->GetContext() != pOther->GetContext()"));
        second.AddName("DupShort");
        EXPECT_EQ(1, recorder.Count("!OptionManager::Get()->FindOptionByName(name)"));
    }
    first.AddName("dupthird");
    first.AddName("dupfourth");
    EXPECT_EQ(1, recorder.Count("i < kMaxNames"));
    EXPECT_STREQ("dupfourth", first.GetName(2)) << "the last name gives way";
    EXPECT_EQ(&first, Manager()->FindOptionByName("dupfourth"));

    Manager()->FindOptionByName(nullptr);
    EXPECT_EQ(1, recorder.Count("name != 0"));
    Manager()->ParseCommandLine(nullptr, kOptionSourceCommandLine);
    EXPECT_EQ(1, recorder.Count("str != 0"));
}
#endif
