// Option text: reading each type's value text (with its one log line), the
// tokenizer, user syntax, unknown options, argument vectors and files.

#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"

#include "OptionTestSupport.h"

#include "kivSys/Alloc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace kiv;

namespace
{
OptionManager* SyntaxManager()
{
    return OptionManager::Get();
}

// The options every syntax test parses into; rebuilt by each test.
class OptionSyntax : public ::testing::Test
{
protected:
    OptionSyntax()
        : m_bool("Test/Syntax/Bool", false),
          m_int("Test/Syntax/Int", 3),
          m_int16("Test/Syntax/Int16", 0),
          m_float("Test/Syntax/Float", 1.5f),
          m_text("Test/Syntax/Text", "def"),
          m_a("Test/Syntax/A", 0),
          m_b("Test/Syntax/B", 0)
    {
        m_bool.AddName("synbool");
        m_int.AddName("synint");
        m_int16.AddName("synshort");
        m_float.AddName("synfloat");
        m_text.AddName("syntext");
        m_a.AddName("a");
        m_b.AddName("b");
    }

    Option<bool> m_bool;
    Option<int> m_int;
    Option<short int> m_int16;
    Option<float> m_float;
    Option<const char*> m_text;
    Option<int> m_a;
    Option<int> m_b;
    kivtest::TraceCapture m_log;
};

std::vector<std::string> s_userTokens;
bool AcceptWords(const char* token)
{
    s_userTokens.push_back(token);
    return true;
}
bool RefuseStop(const char* token)
{
    s_userTokens.push_back(token);
    return std::string(token) != "stop";
}

// Installs a user-syntax callback for one scope.
struct UserSyntaxScope
{
    explicit UserSyntaxScope(OptionManager::UserSyntaxCallback callback)
    {
        s_userTokens.clear();
        SyntaxManager()->SetOnUserSyntax(callback);
    }
    ~UserSyntaxScope() { SyntaxManager()->SetOnUserSyntax(nullptr); }
};
} // namespace

TEST_F(OptionSyntax, BoolValues)
{
    struct Case
    {
        const char* text;
        bool start;
        bool expected;
        const char* line;
    } const kCases[] = {
        {"-synbool", false, true, "'Test/Syntax/Bool': Read bool -synbool -> true"},
        {"-synbool=", true, false, "'Test/Syntax/Bool': Invalid bool format () for '-synbool='. Using false"},
        {"-synbool=0", true, false, "'Test/Syntax/Bool': Read bool -synbool=0 -> false"},
        {"-synbool=FALSE", true, false, "'Test/Syntax/Bool': Read bool -synbool=FALSE -> false"},
        {"-synbool=1", false, true, "'Test/Syntax/Bool': Read bool -synbool=1 -> true"},
        {"-SYNBOOL=True", false, true, "'Test/Syntax/Bool': Read bool -SYNBOOL=True -> true"},
        {"-synbool=yes", true, false, "'Test/Syntax/Bool': Invalid bool format (yes) for '-synbool=yes'. Using false"},
        {"-synbool=10", true, false, "'Test/Syntax/Bool': Invalid bool format (10) for '-synbool=10'. Using false"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        m_bool.Set(c.start);
        m_log.Clear();
        SyntaxManager()->ParseCommandLine(c.text, kOptionSourceLive);
        EXPECT_EQ(c.expected, m_bool.Get());
        ASSERT_EQ(1u, m_log.Lines().size());
        EXPECT_EQ(c.line, m_log.Lines()[0]);
    }
}

TEST_F(OptionSyntax, IntValues)
{
    struct Case
    {
        const char* text;
        int expected;
        const char* line;
    } const kCases[] = {
        {"-synint=12", 12, "'Test/Syntax/Int': Read int -synint=12 -> 12"},
        {"-synint=-8", -8, "'Test/Syntax/Int': Read int -synint=-8 -> -8"},
        {"\"-synint= +7\"", 7, "'Test/Syntax/Int': Read int -synint= +7 -> 7"},
        {"-synint=99999999999", 2147483647, "'Test/Syntax/Int': Read int -synint=99999999999 -> 2147483647"},
        {"-synint=-99999999999", -2147483647 - 1, "'Test/Syntax/Int': Read int -synint=-99999999999 -> -2147483648"},
        {"-synint=12abc", 3, "'Test/Syntax/Int': Invalid int format (12abc) for '-synint=12abc', defaulting to 3"},
        {"-synint=0x10", 3, "'Test/Syntax/Int': Invalid int format (0x10) for '-synint=0x10', defaulting to 3"},
        {"-synint=1.5", 3, "'Test/Syntax/Int': Invalid int format (1.5) for '-synint=1.5', defaulting to 3"},
        {"\"-synint=7 \"", 3, "'Test/Syntax/Int': Invalid int format (7 ) for '-synint=7 ', defaulting to 3"},
        {"-synint=", 3, "'Test/Syntax/Int': Invalid int format () for '-synint=', defaulting to 3"},
        {"-synint=true", 1, "'Test/Syntax/Int': Read value true for int '-synint=true', using 1"},
        {"-synint=FALSE", 0, "'Test/Syntax/Int': Read value FALSE for int '-synint=FALSE', using 0"},
        {"-synint", 3, "'Test/Syntax/Int': No value specified for int '-synint', defaulting to 3"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        m_int.Set(100);
        m_log.Clear();
        SyntaxManager()->ParseCommandLine(c.text, kOptionSourceLive);
        EXPECT_EQ(c.expected, m_int.Get());
        ASSERT_EQ(1u, m_log.Lines().size());
        EXPECT_EQ(c.line, m_log.Lines()[0]);
    }

    m_int.SetOverrideValue(42);
    m_log.Clear();
    SyntaxManager()->ParseCommandLine("-synint", kOptionSourceLive);
    EXPECT_EQ(42, m_int.Get());
    EXPECT_TRUE(m_log.Has("'Test/Syntax/Int': No value specified for int '-synint', using empty value 42"));

    SyntaxManager()->ParseCommandLine("-synshort=70000", kOptionSourceLive);
    EXPECT_EQ(4464, m_int16.Get()) << "the low 16 bits of the 32-bit value";
    EXPECT_TRUE(m_log.Has("'Test/Syntax/Int16': Read int -synshort=70000 -> 70000"));
}

TEST_F(OptionSyntax, FloatValues)
{
    struct Case
    {
        const char* text;
        float expected;
        const char* line;
    } const kCases[] = {
        {"-synfloat=2.25", 2.25f, "'Test/Syntax/Float': Read float -synfloat=2.25 -> 2.250000"},
        {"-synfloat=-3", -3.0f, "'Test/Syntax/Float': Read float -synfloat=-3 -> -3.000000"},
        {"-synfloat=abc", 1.5f, "'Test/Syntax/Float': Invalid float format '-synfloat=abc', using default value 1.500000"},
        {"-synfloat=true", 1.5f, "'Test/Syntax/Float': Invalid float format '-synfloat=true', using default value 1.500000"},
        {"-synfloat=2x", 1.5f, "'Test/Syntax/Float': Invalid float format '-synfloat=2x', using default value 1.500000"},
        {"-synfloat", 1.5f, "'Test/Syntax/Float': No value specified for '-synfloat', using default value 1.500000"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        m_float.Set(100.0f);
        m_log.Clear();
        SyntaxManager()->ParseCommandLine(c.text, kOptionSourceLive);
        EXPECT_FLOAT_EQ(c.expected, m_float.Get());
        ASSERT_EQ(1u, m_log.Lines().size());
        EXPECT_EQ(c.line, m_log.Lines()[0]);
    }
    m_float.SetOverrideValue(0.5f);
    m_log.Clear();
    SyntaxManager()->ParseCommandLine("-synfloat", kOptionSourceLive);
    EXPECT_FLOAT_EQ(0.5f, m_float.Get());
    EXPECT_TRUE(m_log.Has("'Test/Syntax/Float': No value specified for '-synfloat', using empty value 0.500000"));
}

TEST_F(OptionSyntax, TextValuesAndQuotes)
{
    struct Case
    {
        const char* text;
        const char* expected;
        const char* line;
    } const kCases[] = {
        {"-syntext=hello", "hello", "'Test/Syntax/Text': Read const char* -syntext=hello -> 'hello'"},
        {"\"-syntext=two words\"", "two words", "'Test/Syntax/Text': Read const char* -syntext=two words -> 'two words'"},
        {"-syntext=\"two words\"", "two words", "'Test/Syntax/Text': Read const char* -syntext=two words -> 'two words'"},
        {"-syntext=\"\"", "\"", "'Test/Syntax/Text': Read const char* -syntext=\" -> '\"'"},
        {"-syntext=a\"\"b", "a\"b", "'Test/Syntax/Text': Read const char* -syntext=a\"b -> 'a\"b'"},
        {"\"-syntext=#not a comment?\"", "#not a comment?",
         "'Test/Syntax/Text': Read const char* -syntext=#not a comment? -> '#not a comment?'"},
        {"-syntext=", "", "'Test/Syntax/Text': Read const char* -syntext= -> ''"},
        {"-syntext", "def", "'Test/Syntax/Text': Invalid string format '-syntext'"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        m_text.Set("start");
        m_log.Clear();
        SyntaxManager()->ParseCommandLine(c.text, kOptionSourceLive);
        EXPECT_STREQ(c.expected, m_text.Get());
        ASSERT_EQ(1u, m_log.Lines().size());
        EXPECT_EQ(c.line, m_log.Lines()[0]);
    }

    m_text.SetOverrideValue("empty");
    m_log.Clear();
    SyntaxManager()->ParseCommandLine("-syntext", kOptionSourceLive);
    EXPECT_STREQ("empty", m_text.Get());
    EXPECT_TRUE(m_log.Has("'Test/Syntax/Text': Using Empty Value '-syntext'='empty'"));
}

TEST_F(OptionSyntax, SeparatorsAndComments)
{
    struct Case
    {
        const char* text;
        int a;
        int b;
    } const kCases[] = {
        {"-a=1 #-b=2", 1, 0},
        {"-a=1#-b=2", 1, 0},
        {"-a=1 # comment\n-b=2", 1, 2},
        {"# only a comment\r-b=2", 0, 2},
        {"-a=1?-b=2", 1, 2},
        {"\t-a=1\r\n\v\f-b=2  ", 1, 2},
        {"-\"Test/Syntax/A\"=5 -\"test/syntax/b\"=6", 5, 6},
        {"", 0, 0},
        {"#", 0, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        m_a.Set(0);
        m_b.Set(0);
        SyntaxManager()->ParseCommandLine(c.text, kOptionSourceLive);
        EXPECT_EQ(c.a, m_a.Get());
        EXPECT_EQ(c.b, m_b.Get());
    }
}

TEST_F(OptionSyntax, UnterminatedQuoteUsesThePartialToken)
{
    SyntaxManager()->ParseCommandLine("-a=1 -syntext=\"abc def", kOptionSourceLive);
    EXPECT_EQ(1, m_a.Get());
    EXPECT_STREQ("abc def", m_text.Get());
    EXPECT_TRUE(m_log.Has("Expected a matching closing quote '\"' in option '-syntext=\"abc def'"));
}

TEST_F(OptionSyntax, BadTokensAreLoggedAndSkipped)
{
    struct Case
    {
        const char* text;
        const char* line;
    } const kCases[] = {
        {"word -a=1", "Unknown format 'word'"},
        {"--a=2 -a=1", "Invalid format '--a=2'"},
        {"-1 -a=1", "Invalid format '-1'"},
        {"-=3 -a=1", "Invalid format '-=3'"},
        {"-nosuchoption=3 -a=1", "Unknown option '-nosuchoption=3'"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        m_a.Set(0);
        m_log.Clear();
        SyntaxManager()->ParseCommandLine(c.text, kOptionSourceCommandLine);
        EXPECT_EQ(1, m_a.Get()) << "the parse goes on";
        EXPECT_TRUE(m_log.Has(c.line));
    }
}

TEST_F(OptionSyntax, UserSyntax)
{
    {
        UserSyntaxScope scope(AcceptWords);
        SyntaxManager()->ParseCommandLine("unit1 -a=1 - -b=2 word", kOptionSourceCommandLine);
        EXPECT_EQ(1, m_a.Get());
        EXPECT_EQ(0, m_b.Get()) << "after a lone dash options are user syntax";
        const std::vector<std::string> expected = {"unit1", "-b=2", "word"};
        EXPECT_EQ(expected, s_userTokens);
    }
    {
        UserSyntaxScope scope(RefuseStop);
        m_a.Set(0);
        SyntaxManager()->ParseCommandLine("go stop -a=1", kOptionSourceCommandLine);
        EXPECT_EQ(0, m_a.Get()) << "nothing after a refused word is parsed";
        EXPECT_TRUE(m_log.Has("Skipping remaining options"));
    }
    // The lone dash lasts one parse call.
    m_log.Clear();
    SyntaxManager()->ParseCommandLine("- -b=2", kOptionSourceCommandLine);
    EXPECT_EQ(0, m_b.Get());
    EXPECT_TRUE(m_log.Has("Unknown format '-b=2'"));
    SyntaxManager()->ParseCommandLine("-b=2", kOptionSourceCommandLine);
    EXPECT_EQ(2, m_b.Get());
}

TEST_F(OptionSyntax, UnknownOptionsOfArgumentFilesAreRemembered)
{
    OptionManagerTestAccess::ClearUnknownOptions();
    SyntaxManager()->ParseCommandLine("-cmdunknown=1", kOptionSourceCommandLine);
    EXPECT_TRUE(SyntaxManager()->GetUnknownOptions().empty()) << "the command line only logs";
    SyntaxManager()->ParseCommandLine("-fileunknown=\"a b\" -flagunknown", kOptionSourceArgFile);
    const SList<OptionManager::UnknownOption>& unknown = SyntaxManager()->GetUnknownOptions();
    ASSERT_EQ(2u, unknown.size());
    SList<OptionManager::UnknownOption>::const_iterator it = unknown.begin();
    EXPECT_STREQ("flagunknown", it->name.CStr()) << "newest first";
    EXPECT_STREQ("", it->value.CStr());
    ++it;
    EXPECT_STREQ("fileunknown", it->name.CStr());
    EXPECT_STREQ("a b", it->value.CStr());
    EXPECT_TRUE(m_log.Has("Unknown option '-flagunknown'"));
    OptionManagerTestAccess::ClearUnknownOptions();
}

TEST_F(OptionSyntax, ArgumentVectorTokensAreTakenWhole)
{
    const char* argv[] = {"program", "-syntext=a b#c \"d\"", "-a=4", "word", "-b=5"};
    SyntaxManager()->ParseArgs(5, argv);
    EXPECT_STREQ("a b#c \"d\"", m_text.Get());
    EXPECT_EQ(4, m_a.Get());
    EXPECT_EQ(5, m_b.Get());
    EXPECT_TRUE(m_text.GetFlags() & kOptionFlagSetFromCommandLine);

    UserSyntaxScope scope(RefuseStop);
    const char* stopping[] = {"program", "stop", "-a=9"};
    SyntaxManager()->ParseArgs(3, stopping);
    EXPECT_EQ(4, m_a.Get());
}

TEST_F(OptionSyntax, ArgumentFile)
{
    char path[] = "/tmp/kivOptionsXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "# argument file\r\n-a=7 # the first\r\n\"-Test/Syntax/Text=x y\"\n-synint=9\n";
    ASSERT_EQ(static_cast<ssize_t>(sizeof(text) - 1), write(fd, text, sizeof(text) - 1));
    close(fd);

    SyntaxManager()->ParseCommandLine("-synint=5", kOptionSourceCommandLine);
    SyntaxManager()->ParseFile(path, false);
    unlink(path);
    EXPECT_STREQ(path, SyntaxManager()->GetFileName().CStr());
    EXPECT_EQ(7, m_a.Get());
    EXPECT_STREQ("x y", m_text.Get());
    EXPECT_EQ(5, m_int.Get()) << "the command line wins";
    EXPECT_EQ(9, m_int.GetSavedValue());
}

TEST_F(OptionSyntax, MissingFileChangesNothing)
{
    SyntaxManager()->ParseFile("/nonexistent/dir/MIPO.arg", true);
    EXPECT_TRUE(m_log.Has("Could not open file '/nonexistent/dir/MIPO.arg' for reading (No such file or directory)"));
    EXPECT_EQ(0, m_a.Get());
    EXPECT_STREQ("/nonexistent/dir/MIPO.arg", SyntaxManager()->GetFileName().CStr());
}

TEST_F(OptionSyntax, LongQuotedTextParsesInLinearTime)
{
    // Regression: growing each token by appending to a string made this quadratic.
    // Without a clock, linearity shows as work that does not grow with the
    // token: the parse of 400 000 quotes allocates no more often than that of
    // 4 000 (a growing token would reallocate at least log2(n) times), and each
    // result has the length its input gives.
    auto allocationsDuring = [&](uint32 quotes) {
        const std::string text = "-syntext=" + std::string(quotes, '"');
        Allocator* heap = Alloc::GetDefaultAllocator();
        void* before = KIV_ALLOC(heap, 16, kMemTagMisc);
        SyntaxManager()->ParseCommandLine(text.c_str(), kOptionSourceLive);
        void* after = KIV_ALLOC(heap, 16, kMemTagMisc);
        const uint32 count = Alloc::GetBlockAllocNumber(after) - Alloc::GetBlockAllocNumber(before);
        KIV_FREE(heap, before);
        KIV_FREE(heap, after);
        EXPECT_EQ(quotes / 2, strlen(m_text.Get()));
        return count;
    };
    allocationsDuring(4000); // the first change of the option sets up its texts
    const uint32 small = allocationsDuring(4000);
    const uint32 large = allocationsDuring(400000);
    EXPECT_LE(large, small);
}
