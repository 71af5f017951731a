#include "kivSys/UTF8.h"
#include "kivSys/UTF8String.h"

#include "kivSys/Cursor.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv
{
namespace
{
std::u16string Wide(const UTF8String& s)
{
    char16_t buffer[64];
    const int32 n = s.ToWideChar(buffer, 64);
    EXPECT_GT(n, 0);
    return n > 0 ? std::u16string(buffer, size_t(n - 1)) : std::u16string();
}

TEST(UTF8, ByteRules)
{
    struct Case
    {
        uint8 byte;
        bool valid;
        int32 len;
    } cases[] = {{0x41, true, 1}, {0x80, true, 0}, {0xBF, true, 0}, {0xC3, true, 2},
                 {0xE2, true, 3}, {0xF0, true, 4}, {0xF4, true, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(c.valid, ValidUTF8Byte(c.byte));
        EXPECT_EQ(c.len, UTF8EncodedCharLen(c.byte));
    }
    EXPECT_FALSE(ValidUTF8Byte(0xC0));
    EXPECT_FALSE(ValidUTF8Byte(0xC1));
    EXPECT_FALSE(ValidUTF8Byte(0xF5));

    struct Size
    {
        uint32 c;
        int32 n;
    } sizes[] = {{0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4}, {0x110000, 0}};
    for (const Size& s : sizes)
    {
        SCOPED_TRACE(s.c);
        int32 n = -1;
        EXPECT_EQ(s.n != 0, UTF8EncodingSize(&n, s.c));
        EXPECT_EQ(s.n, n);
        char enc[4];
        EXPECT_EQ(s.n, EncodeUTF8(s.c, enc));
        if (s.n)
        {
            EXPECT_EQ(s.c, DecodeUTF8(enc));
        }
    }
    EXPECT_TRUE(HasUTF8ByteOrderMark("\xEF\xBB\xBFtext", 7));
    EXPECT_FALSE(HasUTF8ByteOrderMark("\xEF\xBB", 2));
}

TEST(UTF8, Validators)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool cstringOk;
        bool bytesOk;
        int32 chars; // counted by the C-string validator
    } cases[] = {
        {"ascii", "abc", true, true, 3},
        {"mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, true, 4},
        {"stray continuation", "a\x80", false, false, 1},
        {"overlong lead", "\xC0\xAF", false, false, 0},
        {"above range", "\xF5\x80\x80\x80", false, false, 0},
        {"cut by the NUL", "ab\xE2\x82", false, false, 2},
        {"lead where a continuation is due", "\xC3\xC3" "a", true, false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32 n = -1;
        EXPECT_EQ(c.cstringOk, ValidateUTF8CString(c.text, &n));
        if (c.cstringOk)
        {
            EXPECT_EQ(c.chars, n);
        }
        EXPECT_EQ(c.bytesOk, ValidateUTF8Bytes(c.text, int32(strlen(c.text)), &n));
    }
}

TEST(UTF8, UTF16RoundTrips)
{
    const char16_t* samples[] = {u"", u"plain", u"caf\u00e9", u"\u20ac100", u"smile \U0001F600!", u"\uFFFF\U0010FFFF"};
    for (const char16_t* sample : samples)
    {
        const UTF8String s(sample);
        EXPECT_TRUE(s.Valid());
        EXPECT_EQ(std::u16string(sample), Wide(s));
    }
    const UTF8String smile(u"\U0001F600");
    EXPECT_EQ(1, smile.Length());
    EXPECT_EQ(4, smile.ByteSize());
}

TEST(UTF8, InvalidSequencesBecomeReplacementCharacters)
{
    struct Case
    {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } toWide[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated sequence", "a\xE2\x82z", u"a\uFFFDz"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above range", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : toWide)
    {
        SCOPED_TRACE(c.name);
        char16_t out[16];
        const int32 n = UTF8ToUTF16(c.utf8.data(), int32(c.utf8.size()), out, 16);
        EXPECT_EQ(c.utf16, std::u16string(out, size_t(n)));
        EXPECT_EQ(n, UTF8ToUTF16(c.utf8.data(), int32(c.utf8.size()), nullptr, 0)) << "size query agrees";
    }

    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    const UTF8String s(lone);
    EXPECT_EQ(std::string("a\xEF\xBF\xBD" "b\xEF\xBF\xBD"), std::string(s.CStr()));
    EXPECT_EQ(4, s.Length());
    EXPECT_TRUE(s.Valid());
}

TEST(UTF8, ConversionIntoATooSmallBufferFailsCleanly)
{
    const UTF8String s("abcdef");
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(0, s.ToWideChar(small, 4));
    EXPECT_EQ(0, small[0]);
    EXPECT_EQ(7, s.ToWideChar(nullptr, 0));
    char out[3];
    EXPECT_EQ(0, UTF16ToUTF8(u"\u20ac", 1, out, 2));
}

TEST(UTF8String, AppendCharCountsCharactersNotBytes)
{
    struct Case
    {
        uint32 c;
        int32 bytes;
    } cases[] = {{'a', 1}, {0xE9, 2}, {0x20AC, 3}, {0x1F600, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.c);
        UTF8String s("x");
        s.AppendChar(c.c);
        EXPECT_EQ(1 + c.bytes, s.ByteSize());
        EXPECT_EQ(2, s.Length());
        EXPECT_TRUE(s.Valid());
    }
    UTF8String s("x");
    test::ScopedAssertRecorder asserts;
    s.AppendChar(0x110000);
    EXPECT_EQ(1, s.Length());
    EXPECT_EQ(1, s.ByteSize());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("UTF8EncodingSize(&nBytes, c)"));
#endif
}

TEST(UTF8String, AppendFormatTruncation)
{
    UTF8String s("x");
    s.AppendFormat(16, "%d%s", 7, "\xC3\xA9");
    EXPECT_EQ(std::string("x7\xC3\xA9"), s.CStr());
    EXPECT_EQ(3, s.Length());

    test::ScopedAssertRecorder asserts;
    UTF8String t;
    t.AppendFormat(4, "%s", "abcdef");
    EXPECT_EQ(std::string("abc"), t.CStr());
    EXPECT_EQ(3, t.Length());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("nBytesWritten < maxSize"));
#endif

    // A cut through a character drops the whole character, keeping the text valid.
    UTF8String u("a");
    u.AppendFormat(3, "%s", "b\xE2\x82\xAC");
    EXPECT_EQ(std::string("ab"), u.CStr());
    EXPECT_TRUE(u.Valid());
}

TEST(UTF8String, DeleteTrimAndOffsets)
{
    UTF8String s("a\xC3\xA9" "b");
    EXPECT_EQ(3, s.Length());
    EXPECT_EQ(0, s.ByteOffsetOfChar(0));
    EXPECT_EQ(1, s.ByteOffsetOfChar(1));
    EXPECT_EQ(3, s.ByteOffsetOfChar(2));
    EXPECT_EQ(4, s.ByteOffsetOfChar(3));
    s.Delete(1, 2);
    EXPECT_EQ(std::string("a"), s.CStr());
    EXPECT_EQ(1, s.Length());

    UTF8String t("\xC3\xA9\xC3\xA9mid\xC3\xA9");
    t.Trim(0xE9);
    EXPECT_EQ(std::string("mid"), t.CStr());
    EXPECT_EQ(3, t.Length());
    EXPECT_TRUE(t.IsASCII());

    test::ScopedAssertRecorder asserts;
    t.Delete(2, 5);
    EXPECT_EQ(std::string("mi"), t.CStr()) << "a count past the end is clipped";
    t.Delete(5, 1);
    EXPECT_EQ(std::string("mi"), t.CStr());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("nChars <= m_len - indexFirstCharToDelete"));
    EXPECT_TRUE(asserts.Contains("indexFirstCharToDelete < m_len"));
#endif
}

TEST(UTF8String, AssignConcatenateAndCompare)
{
    const UTF8String a("caf\xC3\xA9");
    UTF8String b;
    b.AssignWithLineFeed(a);
    EXPECT_EQ(std::string("caf\xC3\xA9\n"), b.CStr());
    EXPECT_EQ(5, b.Length());
    const UTF8String c = a + b;
    EXPECT_EQ(9, c.Length());
    UTF8String d(a);
    d.Append(d, 2);
    EXPECT_EQ(std::string("caf\xC3\xA9" "ca"), d.CStr());
    d.Append("\xE2\x82\xAC");
    EXPECT_EQ(7, d.Length());
    EXPECT_TRUE(a == UTF8String("caf\xC3\xA9"));
    EXPECT_TRUE(a != b);
    EXPECT_EQ(0u, UTF8String().Hash());
    EXPECT_EQ(97u, UTF8String("a").Hash());
    EXPECT_FALSE(a.IsASCII());
    EXPECT_TRUE(UTF8String::GetEmpty().IsEmpty());
    EXPECT_EQ(0, UTF8String::GetEmpty().ByteSize());
}

TEST(UTF8String, CursorsWalkCharacters)
{
    const UTF8String s("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    std::vector<uint32> chars;
    for (Cursor<UTF8CharIterator> c(s.begin(), s.end()); !c.AtEnd(); c.Advance())
        chars.push_back(*c);
    EXPECT_EQ((std::vector<uint32>{'a', 0xE9, 0x20AC, 0x1F600, 'z'}), chars);
    EXPECT_EQ(5, UTF8CharIterator::Distance(s.begin(), s.end()));

    UTF8CharIterator it = s.end();
    it.StepBack(2);
    EXPECT_EQ(0x1F600u, *it);
    --it;
    EXPECT_EQ(0x20ACu, *it);
    it.StepBack(10);
    EXPECT_EQ(s.begin(), it) << "stepping back stops at the first byte";
    it.Advance(2);
    EXPECT_EQ(0x20ACu, *it);
    UTF8CharIterator f = s.begin();
    f.Find(0x1F600);
    EXPECT_EQ(6, f.GetBytes() - s.CStr());
    f.Find('q');
    EXPECT_EQ(s.end(), f);
}

TEST(UTF8String, InvalidTextIsReportedAndWalkedWithoutHanging)
{
    test::ScopedAssertRecorder asserts;
    const UTF8String s("a\x80\x80" "b");
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("Valid()"));
#endif
    EXPECT_EQ(std::string("a\x80\x80" "b"), s.CStr()) << "the bytes are kept";
    int32 steps = UTF8CharIterator::Distance(s.begin(), s.end());
    EXPECT_EQ(4, steps);
    UTF8CharIterator f = s.begin();
    f.Find('q');
    EXPECT_EQ(s.end(), f);

    const UTF8String cut("ab\xE2\x82");
    UTF8CharIterator last = cut.begin();
    last.Advance(2);
    EXPECT_EQ(0xFFFDu, *last) << "a sequence cut by the NUL is not read past it";
    ++last;
    EXPECT_EQ(cut.end(), last);
}
} // namespace
} // namespace kiv
