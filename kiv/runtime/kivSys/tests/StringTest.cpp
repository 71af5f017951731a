#include "kivSys/String.h"
#include "kivSys/StringHash.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv
{
namespace
{
std::string Str(const DebugString& s)
{
    return std::string(s.CStr(), size_t(s.Length()));
}

TEST(DebugString, ConstructorsAndSharing)
{
    EXPECT_EQ("", Str(DebugString()));
    EXPECT_EQ("", Str(DebugString(static_cast<const char*>(nullptr))));
    const char* text = "hello world";
    EXPECT_EQ("hello", Str(DebugString(text, text + 5)));
    EXPECT_EQ("hel", Str(DebugString(text, 3)));
    EXPECT_EQ("xxx", Str(DebugString(3, 'x')));
    EXPECT_EQ("abcd", Str(DebugString("ab", 2, "cd", 2)));

    DebugString a("shared");
    DebugString b(a);
    EXPECT_TRUE(a.SharesBodyWith(b));
    EXPECT_EQ(2, a.GetRefCount());
    b.Append("!");
    EXPECT_FALSE(a.SharesBodyWith(b));
    EXPECT_EQ("shared", Str(a));
    EXPECT_EQ("shared!", Str(b));
    a = a;
    EXPECT_EQ(1, a.GetRefCount());

    DebugString empty1, empty2("");
    EXPECT_TRUE(empty1.SharesBodyWith(empty2)) << "one shared empty body";
    EXPECT_EQ(0, empty1.GetRefCount());
}

TEST(DebugString, Substrings)
{
    const DebugString s("abcdef");
    struct Case
    {
        int32 start, count;
        const char* expected;
    } cases[] = {{0, 3, "abc"}, {2, 100, "cdef"}, {6, 1, ""}, {10, 2, ""}, {-3, 2, "ab"}, {1, 0, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(c.expected, Str(DebugString(s, c.start, c.count)));
        DebugString t("x");
        t.AppendSubstr(s, c.start, c.count);
        EXPECT_EQ(std::string("x") + c.expected, Str(t));
    }
}

TEST(DebugString, TheCopyPastTheCountLimitGetsItsOwnBody)
{
    std::vector<DebugString> copies;
    copies.reserve(65536);
    DebugString original("x");
    for (int i = 0; i < 65534; ++i)
        copies.push_back(original);
    EXPECT_EQ(65535, original.GetRefCount());
    copies.push_back(original);
    EXPECT_FALSE(copies.back().SharesBodyWith(original)) << "the 65536th holder gets a private body";
    EXPECT_EQ(1, copies.back().GetRefCount());
    EXPECT_TRUE(copies[100].SharesBodyWith(original));
    EXPECT_EQ(65535, original.GetRefCount());
    EXPECT_EQ("x", Str(copies.back()));
}

TEST(DebugString, EditsBuildNewBodies)
{
    DebugString s("hello");
    DebugString keep(s);
    s.InsertChars(0, 2, '>');
    EXPECT_EQ(">>hello", Str(s));
    s.InsertChars(100, 1, '<');
    EXPECT_EQ(">>hello<", Str(s));
    s.Replace(2, 5, "bye", 3);
    EXPECT_EQ(">>bye<", Str(s));
    s.Replace(3, 100, "!", 1);
    EXPECT_EQ(">>b!", Str(s));
    s.Replace(4, 1, "zzz", 3);
    EXPECT_EQ(">>b!", Str(s)) << "a position at the end replaces nothing";
    s.Insert(1, "--");
    EXPECT_EQ(">-->b!", Str(s));
    s.Resize(3, '.');
    EXPECT_EQ(">--", Str(s));
    s.Resize(5, '.');
    EXPECT_EQ(">--..", Str(s));
    s.AppendChars(2, '#');
    EXPECT_EQ(">--..##", Str(s));
    EXPECT_EQ("hello", Str(keep));

    DebugString self("ab");
    self.Append(self.CStr(), self.Length());
    EXPECT_EQ("abab", Str(self));
    self.AssignSubstr(self, 1, 2);
    EXPECT_EQ("ba", Str(self));
}

TEST(DebugString, CaseChangesCopyASharedBodyFirst)
{
    DebugString a("MiXeD");
    DebugString b(a);
    b.ToLower();
    EXPECT_EQ("mixed", Str(b));
    EXPECT_EQ("MiXeD", Str(a));
    a.ToUpper();
    EXPECT_EQ("MIXED", Str(a));
    a.ReplaceChar('X', '_');
    EXPECT_EQ("MI_ED", Str(a));
}

TEST(DebugString, Format)
{
    DebugString s;
    s.Format(32, "%d-%s", 42, "x");
    EXPECT_EQ("42-x", Str(s));
    s.Format(4, "%s", "abcd");
    EXPECT_EQ("abcd", Str(s)) << "an output of exactly maxSize bytes fits";

    test::ScopedAssertRecorder asserts;
    s.Format(4, "%s", "abcdef");
    EXPECT_EQ("", Str(s)) << "output that does not fit leaves the string empty";
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("count >= 0"));
#endif
    s.Format(0, "%s", "a");
    EXPECT_EQ("", Str(s));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("maxSize > 0"));
#endif
}

TEST(DebugString, Searches)
{
    const DebugString s("a,b;;c");
    struct Case
    {
        const char* name;
        int32 got, expected;
    } cases[] = {
        {"FindFirstOf", s.FindFirstOf(";,", 0, 2), 1},
        {"FindFirstOf from", s.FindFirstOf(";", 4, 1), 4},
        {"FindFirstOf none", s.FindFirstOf("z", 0, 1), -1},
        {"FindFirstOf empty set", s.FindFirstOf("", 3, 0), 0},
        {"FindLastOf", s.FindLastOf(",;", 100, 2), 4},
        {"FindLastOf below start", s.FindLastOf(",;", 3, 2), 1},
        {"FindLastOf start 0", s.FindLastOf(",", 0, 1), -1},
        {"FindLastOf empty set", s.FindLastOf("", 3, 0), 2},
        {"FindFirstNotOf", s.FindFirstNotOf("a,", 0, 2), 2},
        {"FindFirstNotOf empty set", s.FindFirstNotOf("", 2, 0), 2},
        {"FindFirstNotOf none", DebugString("aaa").FindFirstNotOf("a", 0, 1), -1},
        {"FindLastNotOf", s.FindLastNotOf(";c", 6, 2), 2},
        {"FindLastNotOf start 0", s.FindLastNotOf("x", 0, 1), -1},
        {"Find", s.Find(";;", 0, 2), 3},
        {"Find from", s.Find("b", 3), -1},
        {"Find too long", DebugString("ab").Find("abc", 0, 3), -1},
        {"Find C string", s.Find("c"), 5},
        {"FindLast", s.FindLast(';', 100), 4},
        {"FindLast below count", s.FindLast(';', 4), 3},
        {"FindLast none", s.FindLast('z', 6), -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.got);
    }
}

TEST(DebugString, Comparisons)
{
    const DebugString s("abc");
    EXPECT_EQ(0, s.Compare("abc"));
    EXPECT_EQ(-1, s.Compare("abd"));
    EXPECT_EQ(1, s.Compare("ab"));
    EXPECT_EQ(-1, s.Compare("ab\xE9")) << "bytes compare unsigned";
    EXPECT_EQ(0, s.CompareAt(1, 2, "bcx"));
    EXPECT_EQ(1, s.CompareAt(1, 3, "b"));
    EXPECT_EQ(0, DebugString::CompareNoCase(DebugString("HeLLo"), DebugString("hello")));
    EXPECT_EQ(-1, DebugString::CompareNoCase(DebugString("Hell"), DebugString("hello")));
    EXPECT_EQ(1, DebugString::CompareNoCase(DebugString("b"), DebugString("A")));
    EXPECT_TRUE(s == "abc");
    EXPECT_TRUE(s == DebugString("abc"));
    EXPECT_TRUE(s != DebugString("abd"));

    char buffer[8] = {0};
    EXPECT_EQ(2, s.CopyOut(buffer, 8, 1));
    EXPECT_EQ(std::string("bc"), std::string(buffer));
    EXPECT_EQ(0, s.CopyOut(buffer, 8, 3));
    EXPECT_EQ(1, s.CopyOut(buffer, 1, 0));
}

TEST(DebugString, EscapeAndUnescape)
{
    DebugString s("\t\"\x01");
    DebugString e;
    e.Escape(s);
    EXPECT_EQ("\\t\\\"\\x01", Str(e));
    EXPECT_EQ(8, e.Length());

    const DebugString raw("line\nret\r\\ \x1f \"end\"\xC3\xA9");
    DebugString round;
    round.Escape(raw);
    EXPECT_EQ("line\\nret\\r\\\\ \\x1F \\\"end\\\"\xC3\xA9", Str(round));
    round.Unescape();
    EXPECT_EQ(Str(raw), Str(round));

    DebugString self("a\tb");
    self.Escape(self);
    EXPECT_EQ("a\\tb", Str(self));

    DebugString odd("\\x4a\\x4G\\q\\");
    odd.Unescape();
    EXPECT_EQ("J\\x4G\\q\\", Str(odd)) << "unknown or incomplete escapes stay as they are";
}

TEST(StringHash, KnownValues)
{
    EXPECT_EQ(0u, StringHash(""));
    EXPECT_EQ(97u, StringHash("a"));
    EXPECT_EQ(97u, DebugString("a").Hash());
    // h = 97; then h ^= (97 << 5) + (97 >> 2) + 98.
    EXPECT_EQ(97u ^ (97u * 32 + 24 + 98), StringHash("ab"));
    // Bytes above 0x7F count as negative values.
    EXPECT_EQ(0u ^ uint32(-23), StringHash("\xE9"));
}

TEST(CRC32, KnownValues)
{
    EXPECT_EQ(0u, CRC32("", 0));
    EXPECT_EQ(0xFC891918u, CRC32("123456789", 9)) << "the BZIP2 check value";
}
} // namespace
} // namespace kiv
