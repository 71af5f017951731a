#include "kivSys/TraceLog.h"

#include "TraceLogInternal.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/TraceBackend.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>

namespace
{
using kiv::TraceLog;
using kiv::test::ScopedTraceCapture;

std::string Stamp()
{
    char text[32];
    std::snprintf(text, sizeof(text), "<fr%06u> ", unsigned(kiv::TraceGetFrame()));
    return text;
}

// Captures the lines of one test. A warm-up line first settles the frame
// separators' bookkeeping, so no separator shows up unless a test advances
// the frame itself.
class TraceLogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        kiv::TraceSetLinesBetweenFrames(0);
        kiv::TraceLogPrintf(m_log.GetIndex(), "warm-up");
        m_trace.Clear();
    }
    void TearDown() override
    {
        kiv::TraceSetLinesBetweenFrames(0);
        kiv::TraceSetFrameLogInTargetOutput(false);
        kiv::detail::SetToolLaunchedForTests(false);
    }

    ScopedTraceCapture m_trace;
    TraceLog m_log{"TraceTestLog", &kiv::g_defaultLog, TraceLog::kOn};
};

TEST_F(TraceLogTest, RegistrationTakesAFreeSlotAndGivesItBack)
{
    int before = TraceLog::GetCount();
    int index;
    {
        TraceLog log("TraceTestSlot", nullptr, TraceLog::kOn);
        index = log.GetIndex();
        EXPECT_GT(index, 0);
        EXPECT_EQ(&log, TraceLog::Get(index));
        EXPECT_EQ(before + 1, TraceLog::GetCount());
        EXPECT_EQ(TraceLog::kOn, TraceLog::GetEffectiveState(index));
    }
    EXPECT_EQ(nullptr, TraceLog::Get(index));
    EXPECT_EQ(0, TraceLog::GetEffectiveState(index));
    EXPECT_EQ(before, TraceLog::GetCount());
    EXPECT_EQ(nullptr, TraceLog::Get(-1));
    EXPECT_EQ(nullptr, TraceLog::Get(TraceLog::kMaxCount));
}

TEST_F(TraceLogTest, EnablesAreInheritedDownTheTree)
{
    TraceLog parent("TraceTestParent", nullptr, TraceLog::kOff);
    TraceLog child("TraceTestChild", &parent, TraceLog::kInherit);
    TraceLog grandChild("TraceTestGrandChild", &child, TraceLog::kInherit);
    TraceLog orphan("TraceTestOrphan", nullptr, TraceLog::kInherit);

    struct Case
    {
        int parentEnable;
        int childEnable;
        bool childOn;
    } kCases[] = {
        {TraceLog::kOff, TraceLog::kInherit, false}, {TraceLog::kOn, TraceLog::kInherit, true},
        {TraceLog::kOn, TraceLog::kOff, false},      {TraceLog::kOff, TraceLog::kOn, true},
        {TraceLog::kInherit, TraceLog::kInherit, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.parentEnable << "/" << c.childEnable);
        parent.SetEnabled(c.parentEnable);
        child.SetEnabled(c.childEnable);
        EXPECT_EQ(c.childOn, TraceLog::IsEnabled(child.GetIndex()));
        EXPECT_EQ(c.childOn, TraceLog::IsEnabled(grandChild.GetIndex()));
    }
    EXPECT_FALSE(TraceLog::IsEnabled(orphan.GetIndex())); // unset is not on
}

TEST_F(TraceLogTest, ChildRegisteredBeforeItsParentInheritsOnceTheParentRegisters)
{
    // Static initialisers run in link order: a child may see its parent's
    // storage before the parent's constructor has run.
    alignas(TraceLog) unsigned char storage[sizeof(TraceLog)] = {};
    TraceLog* parent = reinterpret_cast<TraceLog*>(storage);
    TraceLog child("TraceTestEarlyChild", parent, TraceLog::kInherit);
    EXPECT_FALSE(TraceLog::IsEnabled(child.GetIndex()));
    new (storage) TraceLog("TraceTestLateParent", nullptr, TraceLog::kOn);
    EXPECT_TRUE(TraceLog::IsEnabled(child.GetIndex()));
    parent->~TraceLog();
}

TEST_F(TraceLogTest, LogIdsCombineUpToThreeChannels)
{
    TraceLog on("TraceTestOn", nullptr, TraceLog::kOn);
    TraceLog off("TraceTestOff", nullptr, TraceLog::kOff);
    TraceLog unset("TraceTestUnset", nullptr, TraceLog::kInherit);
    const kiv::uint32 a = kiv::uint32(on.GetIndex()), b = kiv::uint32(off.GetIndex()), u = kiv::uint32(unset.GetIndex());
    struct Case
    {
        kiv::uint32 id;
        bool enabled;
    } kCases[] = {
        {a, true},
        {b, false},
        {u, false},
        {(a << 10) | u, true},
        {(a << 20) | (u << 10) | b, false},
        {(b << 20) | a, false},
        {a | 0xC0000000u, true}, // the top two bits are ignored
        {0, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.enabled, TraceLog::IsEnabled(c.id));
    }
}

TEST_F(TraceLogTest, LineHasPrefixStampAndText)
{
    TraceLog inner("TraceTestInner", nullptr, TraceLog::kOn);
    TraceLog outer("TraceTestOuter", nullptr, TraceLog::kInherit);
    kiv::TraceLogPrintf(m_log.GetIndex(), "loaded %s", "foo");
    kiv::TraceLogPrintf((kiv::uint32(outer.GetIndex()) << 20) | kiv::uint32(inner.GetIndex()), "x");
    kiv::TraceLogPrintf(kiv::g_defaultLog.GetIndex(), "plain");
    kiv::DebugPrintf("debug %d\n", 3);
    EXPECT_EQ("[TraceTestLog] " + Stamp() + "loaded foo\n" + "[TraceTestOuter|TraceTestInner] " + Stamp() + "x\n" +
                  Stamp() + "plain\n" + Stamp() + "debug 3\n",
              m_trace.Text());
}

TEST_F(TraceLogTest, DisabledChannelWritesNothing)
{
    m_log.SetEnabled(TraceLog::kOff);
    kiv::TraceLogPrintf(m_log.GetIndex(), "hidden");
    {
        kiv::TraceContext context(m_log.GetIndex(), true);
        EXPECT_FALSE(context.IsEnabled());
        kiv::TraceContextPrintf(context, "hidden too");
    }
    EXPECT_EQ("", m_trace.Text());
}

TEST_F(TraceLogTest, NewlinesAreEscapedAndOneTrailingNewlineDropped)
{
    const std::string head = "[TraceTestLog] " + Stamp();
    kiv::TraceLogPrintf(m_log.GetIndex(), "a\nb\n");
    EXPECT_EQ(head + "a\\\nb\n", m_trace.Text());

    m_trace.Clear();
    {
        kiv::TraceContext context(m_log.GetIndex(), false);
        kiv::TraceContextPrintf(context, "one\n");
        kiv::TraceContextPrintf(context, "%d", 2);
        context.End();
    }
    EXPECT_EQ(head + "one\\\n2\n", m_trace.Text());
}

TEST_F(TraceLogTest, LongTextIsCutWithDots)
{
    const std::string head = "[TraceTestLog] " + Stamp();
    struct Case
    {
        std::string text;
        std::string expected;
    } kCases[] = {
        {std::string(2047, 'x'), std::string(2047, 'x')},
        {std::string(2048, 'x'), std::string(2044, 'x') + "..."},
        {std::string(5000, 'x'), std::string(2044, 'x') + "..."},
        // The escape pushes the text to 2048 characters.
        {"\n" + std::string(2046, 'x'), "\\\n" + std::string(2042, 'x') + "..."},
        // A text that just fits loses its trailing newline and is not cut; one
        // that does not fit is cut before the newline is looked at.
        {std::string(2047, 'x') + "\n", std::string(2047, 'x')},
        {std::string(2048, 'x') + "\n", std::string(2044, 'x') + "..."},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text.size());
        m_trace.Clear();
        kiv::TraceLogPrintf(m_log.GetIndex(), "%s", c.text.c_str());
        EXPECT_EQ(head + c.expected + "\n", m_trace.Text());
    }
}

TEST_F(TraceLogTest, EmptyNameGivesNoPrefix)
{
    kiv::test::ScopedAssertRecorder asserts; // "" is already the default log's name
    TraceLog unnamed("", nullptr, TraceLog::kOn);
    kiv::TraceLogPrintf(unnamed.GetIndex(), "bare");
    EXPECT_EQ(Stamp() + "bare\n", m_trace.Text());
}

TEST_F(TraceLogTest, FrameSeparatorsPrecedeTheFirstLineOfANewFrame)
{
    struct Case
    {
        int lines;
        std::string separator;
    } kCases[] = {
        {0, "\n"},
        {3, "\n\n\n"},
        {40, std::string(31, '\n')},
        {-2, ""},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.lines);
        kiv::TraceSetLinesBetweenFrames(c.lines);
        kiv::TraceLogPrintf(m_log.GetIndex(), "settle");
        kiv::TraceNextFrame();
        m_trace.Clear();
        kiv::TraceLogPrintf(m_log.GetIndex(), "first");
        kiv::TraceLogPrintf(m_log.GetIndex(), "second");
        const std::string head = "[TraceTestLog] " + Stamp();
        EXPECT_EQ(c.separator + head + "first\n" + head + "second\n", m_trace.Text());
    }
}

TEST_F(TraceLogTest, ToolLaunchDropsSeparatorsAndStampsUnlessAskedFor)
{
    kiv::TraceSetToolLaunched();
    EXPECT_TRUE(kiv::TraceIsToolLaunched());
    kiv::TraceNextFrame();
    kiv::TraceLogPrintf(m_log.GetIndex(), "quiet");
    kiv::TraceSetFrameLogInTargetOutput(true);
    kiv::TraceLogPrintf(m_log.GetIndex(), "stamped");
    EXPECT_EQ("[TraceTestLog] quiet\n[TraceTestLog] " + Stamp() + "stamped\n", m_trace.Text());
}

TEST_F(TraceLogTest, TracePrintfWritesStampAndRawText)
{
    kiv::TracePrintf("a\nb %d", 1);
    kiv::TracePrintf("%s", std::string(3000, 'y').c_str());
    EXPECT_EQ(Stamp() + "a\nb 1" + Stamp() + std::string(2044, 'y') + "...", m_trace.Text());
}

TEST_F(TraceLogTest, ContextEndsOnceAndNoLongerAcceptsText)
{
    kiv::TraceContext context(m_log.GetIndex(), true);
    kiv::TraceContextPrintf(context, "once");
    context.End();
    EXPECT_FALSE(context.IsValid());
#if KIV_DEVELOPMENT
    kiv::test::ScopedAssertRecorder asserts;
    kiv::TraceContextPrintf(context, "late");
    context.End();
    EXPECT_EQ(2u, asserts.Count());
#endif
    EXPECT_EQ("[TraceTestLog] " + Stamp() + "once\n", m_trace.Text());
}

#if KIV_DEVELOPMENT
TEST_F(TraceLogTest, DuplicateNameAssertsButStillRegisters)
{
    kiv::test::ScopedAssertRecorder asserts;
    TraceLog twin("TraceTestLog", nullptr, TraceLog::kOn);
    EXPECT_TRUE(asserts.Contains("Log name is not unique"));
    EXPECT_EQ(&twin, TraceLog::Get(twin.GetIndex()));
}
#endif

TEST(TraceBackendTest, ChainWritesToBothAndOwnsThem)
{
    kiv::test::RecordingTraceBackend* first = KIV_NEW(kiv::test::RecordingTraceBackend, kiv::kMemTagDebug);
    kiv::test::RecordingTraceBackend* second = KIV_NEW(kiv::test::RecordingTraceBackend, kiv::kMemTagDebug);
    kiv::TraceBackend* old = kiv::TraceDetachBackend();
    kiv::TraceSetBackend(KIV_NEW(kiv::TraceBackend_Chain, kiv::kMemTagDebug, first, nullptr));
    kiv::TraceBackend* chain = kiv::TraceDetachBackend();
    kiv::TraceSetBackend(KIV_NEW(kiv::TraceBackend_Chain, kiv::kMemTagDebug, chain, second));
    kiv::TraceGetBackend()->Write("both");
    EXPECT_EQ("both", first->Text());
    EXPECT_EQ("both", second->Text());
    kiv::TraceSetBackend(old); // deletes the chain and both recorders (ASan checks the leak and double free)
}
} // namespace
