// Typed options: Set and SetFromString, the sources, text storage, limits and
// value names, stepping, the limit checks and command options.

#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"

#include "OptionTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kiv;

namespace
{
int s_preCalls;
int s_postCalls;
int s_managerCalls;

bool CountPre(Option<int>* option, int* value)
{
    (void)option;
    (void)value;
    ++s_preCalls;
    return true;
}
bool Veto(Option<int>* option, int* value)
{
    (void)option;
    (void)value;
    ++s_preCalls;
    return false;
}
bool Double(Option<int>* option, int* value)
{
    (void)option;
    *value *= 2;
    return true;
}
void CountPost(Option<int>* option)
{
    (void)option;
    ++s_postCalls;
}

void ResetCounts()
{
    s_preCalls = 0;
    s_postCalls = 0;
    s_managerCalls = 0;
}

std::string ValueText(const OptionBase& option)
{
    DebugString s;
    option.GetValueString(s);
    return s.CStr();
}
std::string DisplayText(const OptionBase& option)
{
    DebugString s;
    option.GetDisplayString(s);
    return s.CStr();
}
} // namespace

TEST(Option, SetOfTheCurrentValueCallsNothingButSetFromStringDoes)
{
    ResetCounts();
    Option<int> option("Test/Option/Same Value", 4);
    option.SetOnPreModify(CountPre);
    option.SetOnPostModify(CountPost);
    option.SetFromString("4", "-x=4", kOptionSourceCommandLine);
    EXPECT_EQ(1, s_preCalls);
    EXPECT_EQ(1, s_postCalls);
    EXPECT_TRUE(option.GetFlags() & kOptionFlagSetFromCommandLine);

    option.Set(4);
    EXPECT_EQ(1, s_preCalls);
    EXPECT_EQ(1, s_postCalls);
    EXPECT_TRUE(option.GetFlags() & kOptionFlagSetFromCommandLine) << "an unchanged Set keeps the mark";

    option.Set(5);
    EXPECT_EQ(2, s_preCalls);
    EXPECT_EQ(2, s_postCalls);
    EXPECT_FALSE(option.GetFlags() & kOptionFlagSetFromCommandLine);
    EXPECT_EQ(5, option.Get());
    EXPECT_EQ(5, option.GetSavedValue());
}

TEST(Option, PreModifyVetoLeavesBothValues)
{
    ResetCounts();
    Option<int> option("Test/Option/Veto", 1);
    option.SetOnPreModify(Veto);
    option.SetOnPostModify(CountPost);
    option.Set(9);
    option.SetFromString("9", "-x=9", kOptionSourceLive);
    option.SetFromString("9", "-x=9", kOptionSourceCommandLine);
    EXPECT_EQ(3, s_preCalls);
    EXPECT_EQ(0, s_postCalls);
    EXPECT_EQ(1, option.Get());
    EXPECT_EQ(1, option.GetSavedValue());
    EXPECT_FALSE(option.GetFlags() & kOptionFlagSetFromCommandLine);
}

TEST(Option, PreModifyMayRewriteTheValue)
{
    Option<int> option("Test/Option/Rewrite", 1);
    option.SetOnPreModify(Double);
    option.Set(3);
    EXPECT_EQ(6, option.Get());
    option.SetFromString("5", "-x=5", kOptionSourceArgFile);
    EXPECT_EQ(10, option.Get());
    EXPECT_EQ(10, option.GetSavedValue());
}

TEST(Option, SourcesDecideWhichValueIsSet)
{
    struct Step
    {
        int source; // 0: Set, else an OptionSource
        const char* text;
    };
    struct Case
    {
        const char* name;
        Step steps[3];
        int current;
        int saved;
        bool changed;
    } const kCases[] = {
        {"command line then argument file", {{1, "5"}, {2, "7"}, {0, nullptr}}, 5, 7, true},
        {"argument file then command line", {{2, "7"}, {1, "5"}, {0, nullptr}}, 5, 7, true},
        {"argument file alone", {{2, "7"}, {0, nullptr}, {0, nullptr}}, 7, 7, true},
        {"command line alone", {{1, "5"}, {0, nullptr}, {0, nullptr}}, 5, 0, false},
        {"command line then live edit", {{1, "5"}, {4, "9"}, {0, nullptr}}, 9, 9, true},
        {"Set clears the command-line mark", {{1, "5"}, {0, "6"}, {2, "7"}}, 7, 7, true},
        {"argument file value equal to the default", {{1, "5"}, {2, "0"}, {0, nullptr}}, 5, 0, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Option<int> option("Test/Option/Sources", 0);
        for (const Step& step : c.steps)
        {
            if (!step.text)
                continue;
            if (step.source == 0)
                option.Set(atoi(step.text));
            else
                option.SetFromString(step.text, "-token", static_cast<OptionSource>(step.source));
        }
        EXPECT_EQ(c.current, option.Get());
        EXPECT_EQ(c.saved, option.GetSavedValue());
        EXPECT_EQ(c.changed, option.IsChanged());
    }
}

TEST(Option, NoParseFlagIgnoresText)
{
    Option<int> option("Test/Option/No Parse", 2);
    option.SetFlags(kOptionFlagNoParse);
    option.SetFromString("8", "-x=8", kOptionSourceLive);
    EXPECT_EQ(2, option.Get());
    option.Set(8);
    EXPECT_EQ(8, option.Get());
}

TEST(Option, SetFlagsKeepsTheRegistryBits)
{
    Option<bool> option("Test/Option/Flags", false);
    option.SetOverrideValue(false);
    option.SetFromString(nullptr, "-x", kOptionSourceCommandLine);
    option.SetFlags(0xFFFFFFFFu);
    EXPECT_EQ(0x1FFFFFFFu | kOptionFlagEmptyValueSet | kOptionFlagSetFromCommandLine, option.GetFlags());
    option.SetFlags(2);
    EXPECT_EQ(2u | kOptionFlagEmptyValueSet | kOptionFlagSetFromCommandLine, option.GetFlags());
}

TEST(Option, TextEqualToTheDefaultSharesTheDefaultPointer)
{
    static const char kDefault[] = "abc";
    Option<const char*> option("Test/Option/Text", kDefault);
    const std::string same = "abc";

    option.SetFromString(same.c_str(), "-x=abc", kOptionSourceLive);
    EXPECT_EQ(kDefault, option.Get());
    EXPECT_FALSE(option.IsChanged());

    const std::string other = "xyz";
    option.Set(other.c_str());
    EXPECT_STREQ("xyz", option.Get());
    EXPECT_NE(other.c_str(), option.Get()) << "the option keeps its own copy";
    EXPECT_EQ(option.Get(), option.GetSavedValue()) << "one copy shared by current and saved value";
    EXPECT_TRUE(option.IsChanged());

    option.Set(same.c_str());
    EXPECT_EQ(kDefault, option.Get());
    EXPECT_EQ(kDefault, option.GetSavedValue());
    EXPECT_FALSE(option.IsChanged());
}

TEST(Option, TextCopiesSurviveEveryMixOfSources)
{
    // Each step frees exactly the copies nobody keeps; the sanitizer build
    // reports a double free or a use after free.
    Option<const char*> option("Test/Option/Text Mix", "d");
    option.SetFromString("one", "-x=one", kOptionSourceLive);   // shared copy
    option.SetFromString("two", "-x=two", kOptionSourceCommandLine);
    EXPECT_STREQ("two", option.Get());
    EXPECT_STREQ("one", option.GetSavedValue());
    option.SetFromString("three", "-x=three", kOptionSourceArgFile);
    EXPECT_STREQ("two", option.Get());
    EXPECT_STREQ("three", option.GetSavedValue());
    option.SetFromString("d", "-x=d", kOptionSourceArgFile);
    EXPECT_STREQ("d", option.GetSavedValue());
    EXPECT_FALSE(option.IsChanged());
    option.Set(option.GetSavedValue());
    EXPECT_STREQ("d", option.Get());
    option.SetFromString("four", "-x=four", kOptionSourceLive);
    option.Set(option.Get());
    EXPECT_STREQ("four", option.Get());
}

TEST(Option, LimitStrings)
{
    static const OptionValueName<int> kNames[] = {
        {10, DebugString("Ten")}, {20, DebugString("Twenty")}, {30, DebugString("Thirty")}, {40, DebugString("Forty")}};
    Option<int> listed("Test/Option/Listed", 20);
    EXPECT_EQ(0, listed.GetNumLimitStrings());
    listed.SetLimits(OptionLimits<int>(kNames, 4));
    ASSERT_EQ(11, listed.GetNumLimitStrings());
    DebugString strings[11];
    ASSERT_TRUE(listed.GetLimitStrings(strings));
    const char* const kExpected[] = {"", "", "", "10", "Ten", "20", "Twenty", "30", "Thirty", "40", "Forty"};
    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ(kExpected[i], strings[i].CStr()) << i;

    Option<float> ranged("Test/Option/Ranged", 1.0f);
    ranged.SetLimits(FloatRange(0.0f, 2.5f, 0.5f));
    ASSERT_EQ(3, ranged.GetNumLimitStrings());
    DebugString range[3];
    ASSERT_TRUE(ranged.GetLimitStrings(range));
    EXPECT_STREQ("0", range[0].CStr());
    EXPECT_STREQ("2.5", range[1].CStr());
    EXPECT_STREQ("0.5", range[2].CStr());

    // A bool's names are for display only.
    static const OptionValueName<bool> kOnOff[] = {{false, DebugString("Off")}, {true, DebugString("On")}};
    Option<bool> named("Test/Option/Named Bool", true);
    named.SetLimits(OptionLimits<bool>(kOnOff, 2));
    EXPECT_EQ(0, named.GetNumLimitStrings());
    EXPECT_EQ("On", DisplayText(named));
}

TEST(Option, DisplayStringUsesTheListedName)
{
    static const OptionValueName<int> kNames[] = {{1, DebugString("One")}, {2, DebugString("Two")}};
    Option<int> option("Test/Option/Display", 2);
    EXPECT_EQ("2", DisplayText(option));
    option.SetLimits(OptionLimits<int>(kNames, 2));
    EXPECT_EQ("Two", DisplayText(option));
    option.Set(7);
    EXPECT_EQ("7", DisplayText(option));
    option.SetLimits(OptionLimits<int>(0, 10, 1));
    EXPECT_EQ("7", DisplayText(option));

    static const OptionValueName<const char*> kTexts[] = {{"a", DebugString("Letter A")}};
    Option<const char*> text("Test/Option/Display Text", "a");
    text.SetLimits(OptionLimits<const char*>(kTexts, 1));
    EXPECT_EQ("Letter A", DisplayText(text));
}

TEST(Option, ValueText)
{
    Option<bool> b("Test/Option/Text Bool", true);
    Option<int> i("Test/Option/Text Int", -12);
    Option<short int> s("Test/Option/Text Int16", 300);
    Option<float> f("Test/Option/Text Float", 0.25f);
    Option<const char*> t("Test/Option/Text Text", "some text");
    EXPECT_EQ("true", ValueText(b));
    EXPECT_EQ("-12", ValueText(i));
    EXPECT_EQ("300", ValueText(s));
    EXPECT_EQ("0.25", ValueText(f));
    EXPECT_EQ("some text", ValueText(t));
    EXPECT_STREQ("bool", b.GetTypeName());
    EXPECT_STREQ("int", i.GetTypeName());
    EXPECT_STREQ("int16", s.GetTypeName());
    EXPECT_STREQ("float", f.GetTypeName());
    EXPECT_STREQ("const char*", t.GetTypeName());
    EXPECT_EQ(1, b.GetType());
    EXPECT_EQ(2, i.GetType());
    EXPECT_EQ(4, s.GetType());
    EXPECT_EQ(8, f.GetType());
    EXPECT_EQ(16, t.GetType());
}

TEST(Option, IntegerSteps)
{
    static const OptionValueName<int> kList[] = {{1, DebugString("a")}, {5, DebugString("b")}, {9, DebugString("c")}};
    struct Case
    {
        const char* name;
        int limits; // 0 none, 1 range 0..100 step 3, 2 list
        int step;
        int start;
        int up;
        int down;
    } const kCases[] = {
        {"no limits", 0, 1, 10, 11, 9},
        {"no limits with a multiplier", 0, 5, 10, 15, 5},
        {"range", 1, 1, 10, 13, 7},
        {"range with a multiplier", 1, 2, 10, 16, 4},
        {"range is not clamped", 1, 1, 99, 102, 96},
        {"list middle", 2, 1, 5, 9, 1},
        {"list wraps at the last entry", 2, 1, 9, 1, 5},
        {"list wraps at the first entry", 2, 1, 1, 5, 9},
        {"value not in the list", 2, 1, 4, 4, 4},
        {"wraps at the type's end", 0, 1, 2147483647, -2147483647 - 1, 2147483646},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Option<int> option("Test/Option/Steps", c.start);
        option.SetStep(c.step);
        if (c.limits == 1)
            option.SetLimits(OptionLimits<int>(0, 100, 3));
        else if (c.limits == 2)
            option.SetLimits(OptionLimits<int>(kList, 3));
        option.Increment();
        EXPECT_EQ(c.up, option.Get());
        option.Set(c.start);
        option.Decrement();
        EXPECT_EQ(c.down, option.Get());
    }

    Option<short int> small("Test/Option/Steps16", 32767);
    small.Increment();
    EXPECT_EQ(-32768, small.Get());
}

TEST(Option, FloatTextAndBoolSteps)
{
    Option<float> free("Test/Option/Float Free", 1.0f);
    free.SetStep(4.0f);
    free.Increment();
    EXPECT_FLOAT_EQ(2.0f, free.Get()) << "the multiplier applies to ranged floats only";
    Option<float> ranged("Test/Option/Float Range", 1.0f);
    ranged.SetStep(2.0f);
    ranged.SetLimits(FloatRange(0.0f, 10.0f, 0.25f));
    ranged.Decrement();
    EXPECT_FLOAT_EQ(0.5f, ranged.Get());

    static const OptionValueName<const char*> kTexts[] = {
        {"low", DebugString("Low")}, {"mid", DebugString("Mid")}, {"high", DebugString("High")}};
    Option<const char*> text("Test/Option/Text Steps", "high");
    text.SetLimits(OptionLimits<const char*>(kTexts, 3));
    text.Increment();
    EXPECT_STREQ("low", text.Get());
    text.Decrement();
    EXPECT_STREQ("high", text.Get());
    Option<const char*> unlisted("Test/Option/Text No Steps", "x");
    unlisted.Increment();
    EXPECT_STREQ("x", unlisted.Get());

    Option<bool> flag("Test/Option/Bool Steps", false);
    flag.Decrement();
    EXPECT_FALSE(flag.Get());
    flag.Increment();
    EXPECT_TRUE(flag.Get());
    flag.Increment();
    EXPECT_TRUE(flag.Get()) << "no wrap without a pre-modify callback";
    flag.Decrement();
    EXPECT_FALSE(flag.Get());
}

TEST(Option, LimitChecksRefuseAndLog)
{
    kivtest::TraceCapture capture;
    Option<int> ranged("Test/Option/Check Range", 2);
    ranged.SetLimits(OptionLimits<int>(0, 4, 1));
    ranged.SetOnPreModify(CheckIntOptionLimits);
    ranged.Set(4);
    EXPECT_EQ(4, ranged.Get());
    ranged.Set(5);
    EXPECT_EQ(4, ranged.Get()) << "refused, not clamped";
    EXPECT_TRUE(capture.Has("Int option 5 is not within specified limits [0, 4]"));

    static const OptionValueName<short int> kList[] = {{1, DebugString("a")}, {3, DebugString("b")}};
    Option<short int> listed("Test/Option/Check List", 1);
    listed.SetLimits(OptionLimits<short int>(kList, 2));
    listed.SetOnPreModify(CheckInt16OptionLimits);
    listed.SetFromString("2", "-x=2", kOptionSourceLive);
    EXPECT_EQ(1, listed.Get());
    EXPECT_TRUE(capture.Has("Int16 option 2 is not an allowed value."));
    listed.Increment();
    EXPECT_EQ(3, listed.Get());

    Option<float> floats("Test/Option/Check Float", 1.0f);
    floats.SetOnPreModify(CheckFloatOptionLimits);
    floats.Set(100.0f);
    EXPECT_FLOAT_EQ(100.0f, floats.Get()) << "no limits: anything goes";
    floats.SetLimits(FloatRange(0.0f, 2.0f, 0.5f));
    floats.Set(3.0f);
    EXPECT_FLOAT_EQ(100.0f, floats.Get());
    EXPECT_TRUE(capture.Has("Float option 3.000000 is not within specified limits [0.000000, 2.000000]"));
}

TEST(Option, AssignmentSetsTheOtherCurrentValue)
{
    ResetCounts();
    Option<int> a("Test/Option/Assign A", 1);
    Option<int> b("Test/Option/Assign B", 2);
    a.SetOnPostModify(CountPost);
    a = b;
    EXPECT_EQ(2, a.Get());
    EXPECT_EQ(2, a.GetSavedValue());
    EXPECT_EQ(1, s_postCalls);
}

namespace
{
int s_commandRuns;
void RunCommand(CommandOption* option)
{
    (void)option;
    ++s_commandRuns;
}
} // namespace

TEST(Option, CommandRunsOnEveryText)
{
    s_commandRuns = 0;
    CommandOption command("Test/Option/Command", RunCommand);
    command.SetFromString(nullptr, "-x", kOptionSourceCommandLine);
    command.SetFromString("ignored", "-x=ignored", kOptionSourceArgFile);
    EXPECT_EQ(2, s_commandRuns);
    EXPECT_FALSE(command.IsChanged());
    EXPECT_EQ(0, command.GetNumLimitStrings());
    EXPECT_STREQ("command", command.GetTypeName());
    EXPECT_EQ(32, command.GetType());
    command.SetFlags(kOptionFlagNoParse);
    command.SetFromString(nullptr, "-x", kOptionSourceLive);
    EXPECT_EQ(2, s_commandRuns);
}

#if KIV_DEVELOPMENT
TEST(Option, MisuseIsAsserted)
{
    kivtest::AssertRecorder recorder;
    {
        CommandOption command("Test/Option/Command Steps", RunCommand);
        command.Increment();
        command.Decrement();
        EXPECT_EQ(2, recorder.Count("false"));
    }
    {
        Option<int> option("Test/Option/Bad Mode", 1);
        option.SetFromString("5", "-x=5", static_cast<OptionSource>(3));
        EXPECT_EQ(1, option.Get());
        EXPECT_EQ(3, recorder.Count("false"));
        option.SetOnPostModify(CountPost);
        option.SetOnPostModify(CountPost);
        EXPECT_EQ(1, recorder.Count("m_onPostModify == 0"));
        option.SetHelp("one");
        option.SetHelp("two");
        EXPECT_EQ(1, recorder.Count("m_help == 0"));
    }
    {
        Option<int> option("Test/Option/Bad Range", 1);
        option.SetLimits(OptionLimits<int>(4, 2, 0));
        EXPECT_EQ(1, recorder.Count("min < max"));
        EXPECT_EQ(1, recorder.Count("step > 0"));
    }
}
#endif
