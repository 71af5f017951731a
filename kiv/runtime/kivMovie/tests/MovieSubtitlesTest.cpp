#include "kivMovie/MovieSubtitles.h"

#include "MovieTestSupport.h"
#include "contentwriter/SubtitleScriptWriter.h"
#include "kivSys/Alloc.h"

#include <string>

namespace kiv
{
namespace
{
using test::MovieFixture;

class SubtitleFixture : public MovieFixture
{
protected:
    void WriteScript(const content::SubtitleScriptWriter& script)
    {
        WriteFile("local/localization/movies/talk.sch", script.Build());
    }
};

TEST_F(SubtitleFixture, SubtitlesAreHandedOnWhenDue)
{
    content::SubtitleScriptWriter script;
    script.AddLine("lang_french", "\\(0)Bonjour");
    script.AddLine("lang_english", "First\\n\\(1.5)Second\\uE020line\\nThird\\n\\(3)Say \\\"hi\\\"");
    WriteScript(script);
    MovieSubtitles subtitles;
    subtitles.Load("talk");
    ASSERT_TRUE(subtitles.HasText());
    struct Case
    {
        float m_time;
        uint32 m_expectAdded; // subtitles handed on so far
        const char* m_expectShown;
    } kCases[] = {
        {0.0f, 1, "First"},            // no time stamp: due at once
        {1.0f, 1, "First"},            // the next one waits for 1.5 s
        {1.5f, 3, "Third"},            // two subtitles without a stamp between them: one frame
        {2.9f, 3, "Third"},
        {3.0f, 4, "Say \"hi\""},       // escaped quotes stand for themselves
        {9.0f, 4, "Say \"hi\""},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_time);
        subtitles.Advance(c.m_time);
        EXPECT_EQ(c.m_expectAdded, Subtitle::GetNumAdded());
        EXPECT_STREQ(c.m_expectShown, Subtitle::GetShown());
    }
}

TEST_F(SubtitleFixture, LongSubtitleIsCutAt255AndTheRestFollows)
{
    content::SubtitleScriptWriter script;
    script.AddLine("lang_english", std::string(300, 'a') + "\\nb");
    WriteScript(script);
    MovieSubtitles subtitles;
    subtitles.Load("talk");
    subtitles.Advance(0.0f);
    EXPECT_EQ(255u, std::string(Subtitle::GetShown()).size());
    EXPECT_EQ(1u, Subtitle::GetNumAdded());
    // The next frame hands on the other 45 at the end of subtitle, then "b".
    subtitles.Advance(0.1f);
    EXPECT_EQ(3u, Subtitle::GetNumAdded());
    EXPECT_STREQ("b", Subtitle::GetShown());
}

TEST_F(SubtitleFixture, LanguageLineIsFoundOrTheMovieHasNone)
{
    struct Case
    {
        const char* m_name;
        std::vector<std::string> m_lines;
        int32 m_language;
        int32 m_setting;
        bool m_expectText;
    } kCases[] = {
        {"key matches in any case", {"LANG_German = \"\\(0)Hallo\""}, 2, 2, true},
        {"key matched as a prefix", {"lang_englishXYZ \"Hi\""}, 0, 0, true},
        {"line without quotes is skipped", {"lang_english none", "lang_english \"Hi\""}, 0, 0, true},
        {"single quote only: nothing", {"lang_english \"Hi"}, 0, 0, false},
        {"no line for the language", {"lang_french \"Salut\""}, 0, 0, false},
        {"subtitles switched off", {"lang_english \"Hi\""}, 0, -1, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        content::SubtitleScriptWriter script;
        for (const std::string& line : c.m_lines)
            script.AddRawLine(line);
        WriteScript(script);
        Locale::Reset();
        Locale::SetLoadTableOnApply(false);
        Locale::SelectLanguage(c.m_language, -1);
        m_services.m_subtitleSetting = c.m_setting;
        MovieSubtitles subtitles;
        subtitles.Load("talk");
        EXPECT_EQ(c.m_expectText, subtitles.HasText());
    }
    MovieSubtitles none;
    none.Load("no_such_movie");
    EXPECT_FALSE(none.HasText());
    none.Advance(1.0f); // harmless without a script
}

TEST_F(SubtitleFixture, ArabicSettingReordersBeforeHandingOn)
{
    content::SubtitleScriptWriter script;
    // beh, alef (UTF-8)
    script.AddLine("lang_arabic", "[A] \xD8\xA8\xD8\xA7");
    WriteScript(script);
    Locale::Reset();
    Locale::SetLoadTableOnApply(false);
    Locale::SelectLanguage(13, -1);
    m_services.m_subtitleSetting = MovieSubtitles::kArabicSetting;
    MovieSubtitles subtitles;
    subtitles.Load("talk");
    subtitles.Advance(0.0f);
    // The tag stays in front; alef after a joining beh takes its final form
    // (U+FE8E), beh before a letter its initial form (U+FE91); reversed.
    EXPECT_STREQ("[A]\xEF\xBA\x8E\xEF\xBA\x91 ", Subtitle::GetShown());
}

TEST(MovieRightToLeftTest, ReorderTable)
{
    struct Case
    {
        const char* m_name;
        const char* m_line;
        const char* m_expect;
    } kCases[] = {
        {"latin only: swapped brackets", "<b>x", ">b<x"},
        {"latin before arabic moves to the end", "Hi \xD8\xAF", "\xEF\xBA\xA9Hi "},
        {"alef then beh: alef keeps its code point", "\xD8\xA7\xD8\xA8",
         "\xEF\xBA\x8F\xD8\xA7"}, // beh isolated U+FE8F (alef does not connect forward), alef unchanged
        {"tag not closed in the prefix ends with it", "[ab \xD8\xAF", "[ab \xEF\xBA\xA9"},
        {"markup inside the reversed part is restored", "\xD8\xAF<i>", "<i>\xEF\xBA\xA9"},
        {"empty", "", ""},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        char* out = MovieSubtitles::ReorderRightToLeft(c.m_line);
        ASSERT_NE(nullptr, out);
        EXPECT_STREQ(c.m_expect, out);
        KIV_FREE(Alloc::GetDefaultAllocator(), out);
    }
}

TEST(MovieRightToLeftTest, LetterClassesAndForms)
{
    EXPECT_TRUE(IsArabicLetter(0x0628));
    EXPECT_FALSE(IsArabicLetter(0x060C));
    EXPECT_FALSE(IsArabicLetter(0x064B));
    EXPECT_TRUE(IsArabicLetter(0xFE8D));
    EXPECT_FALSE(IsArabicLetter('a'));
    EXPECT_EQ(0x0627u, GetArabicContextualForm(0x0627, false, true, 0));      // alef has no initial form
    EXPECT_EQ(0xFE92u, GetArabicContextualForm(0x0628, true, true, 0x0628)); // beh between two behs: medial
    EXPECT_EQ(0xFE8Fu, GetArabicContextualForm(0x0628, true, false, 0x0627)); // alef does not connect forward
    EXPECT_EQ(0x063Bu, GetArabicContextualForm(0x063B, false, false, 0));
}
} // namespace
} // namespace kiv
