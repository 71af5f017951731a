// The sources' text form: blocks, keyed lines, quotes, code blocks, and the
// place of every error.
#include "contentbuild/SourceFile.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace contentbuild
{
namespace
{
TEST(SourceFile, BlocksLinesQuotesAndCode)
{
    SourceFile f;
    ASSERT_TRUE(f.Parse("t.txt", "# heading\n"
                                 "[object crate]  # trailing comment\n"
                                 "id 20\r\n"
                                 "text greeting \"two words\" \"a \\\"q\\\" \\\\ \\n\"\n"
                                 "\n"
                                 "[type Counter]\n"
                                 "function Run <<\n"
                                 "loop:  NOP 1   ; not a comment of ours\n"
                                 "   >>  \n"
                                 "flag\n"))
        << f.GetError();
    ASSERT_EQ(2u, f.GetBlocks().size());
    const SourceBlock& object = f.GetBlocks()[0];
    EXPECT_EQ("object", object.m_kind);
    EXPECT_EQ("crate", object.m_name);
    EXPECT_EQ(2u, object.m_line);
    ASSERT_NE(nullptr, object.Find("id"));
    EXPECT_EQ(std::vector<std::string>{"20"}, object.Find("id")->m_values);
    const SourceLine* text = object.Find("text");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ((std::vector<std::string>{"greeting", "two words", "a \"q\" \\ \n"}), text->m_values);
    const SourceBlock& type = f.GetBlocks()[1];
    const SourceLine* code = type.Find("function");
    ASSERT_NE(nullptr, code);
    EXPECT_EQ((std::vector<std::string>{"Run", "loop:  NOP 1   ; not a comment of ours\n"}), code->m_values);
    ASSERT_NE(nullptr, type.Find("flag"));
    EXPECT_TRUE(type.Find("flag")->m_values.empty());
    EXPECT_EQ(10u, type.Find("flag")->m_line);
}

TEST(SourceFile, MalformedTextSaysWhere)
{
    struct Case
    {
        const char* text;
        const char* error;
    } const kCases[] = {
        {"id 1\n", "t.txt:1: a line outside any block"},
        {"[object crate\n", "t.txt:1: a block header is \"[kind name]\""},
        {"[a b c]\n", "t.txt:1: a block header is \"[kind name]\""},
        {"[a] junk\n", "t.txt:1: a block header is \"[kind name]\""},
        {"[a]\ntext \"open\n", "t.txt:2: unterminated quote"},
        {"[a]\ntext \"x\"y\n", "t.txt:2: text directly after a closing quote"},
        {"[a]\ntext ab\"c\"\n", "t.txt:2: quote inside a word"},
        {"[a]\ntext \"\\q\"\n", "t.txt:2: unknown escape \\q"},
        {"[a]\ncode <<\nRET\n", "t.txt:2: \"<<\" without a closing \">>\" line"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        SourceFile f;
        EXPECT_FALSE(f.Parse("t.txt", c.text));
        EXPECT_EQ(c.error, f.GetError());
    }
}

TEST(SourceReader, TypedReadsKeepTheFirstError)
{
    SourceFile f;
    ASSERT_TRUE(f.Parse("t.txt", "[object crate]\nid 0x14\nradius 0.5\nsize 1 2\nbad x\nbig 300\nyes no\n"));
    SourceReader r(f, f.GetBlocks()[0]);
    EXPECT_EQ(20, r.Int("id"));
    EXPECT_FLOAT_EQ(0.5f, r.Float("radius"));
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f}), r.Floats("size", 2));
    EXPECT_EQ(7, r.Int("missing", 7));
    EXPECT_TRUE(r.Ok());
    EXPECT_FALSE(r.Bool("yes"));
    EXPECT_EQ(0, r.Int("bad"));
    EXPECT_EQ(0, r.Int("big", 0, false, 0, 255));
    EXPECT_EQ("t.txt:5: [object crate] \"bad\" needs a whole number from -2147483648 to 4294967295", r.GetError());
    SourceReader required(f, f.GetBlocks()[0]);
    required.Text("name", "", true);
    EXPECT_EQ("t.txt:1: [object crate] \"name\" is missing", required.GetError());
}
} // namespace
} // namespace contentbuild
} // namespace kiv
