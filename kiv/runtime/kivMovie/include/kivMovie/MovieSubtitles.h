#pragma once
// kiv::MovieSubtitles: the subtitle script of one playing movie. The script
// "local\localization\movies\<name>.sch" (read whole through the engine file
// system) holds one line per language: the language's key ("lang_english",
// ...) and, between the line's first and last double quote, its subtitles.
// Inside the quotes a backslash escapes: "\(<seconds>)" is a time stamp (the
// text after it is due at that movie time), "\n" ends a subtitle, "\uE020"
// (any case) is a line break, any other escaped character stands for itself.
//
// Load finds the line of the text language; Advance hands each subtitle to
// the subtitle display (kiv::Subtitle) once its time has come, turning Arabic
// into right-to-left visual order first. A missing script, a language without
// a line, subtitles switched off or no language at all leave the movie
// without subtitles. Main thread.

#include "kivSys/Types.h"

namespace kiv
{
class MovieSubtitles
{
public:
    enum
    {
        kMaxLine = 256, // bytes of one collected subtitle, terminator included
        kArabicSetting = 13,
    };

    MovieSubtitles() = default;
    // Frees the script.
    ~MovieSubtitles();
    MovieSubtitles(const MovieSubtitles&) = delete;
    MovieSubtitles& operator=(const MovieSubtitles&) = delete;

    // Loads the script of movie `name` and finds the text language's line.
    void Load(const char* name);
    // Hands on what is due at movie time `seconds`, then runs the display's
    // per-frame processing (whether or not anything was due).
    void Advance(float seconds);

    // True when a language line was found and text remains.
    bool HasText() const { return m_cursor && m_cursor < m_end; }
    float GetNextTime() const { return m_nextTime; }

    // `line` (UTF-8) in right-to-left visual order with Arabic contextual
    // forms: a leading "[...]" tag stays in front, the part from the first
    // code point at or above U+0600 comes out reversed, the Latin text before
    // it moves to the end, and "<" and ">" are swapped throughout. A new
    // string from the engine allocator (the movie's tag); the caller frees it
    // with KIV_FREE on the default allocator. Null for a null line or when
    // memory runs out.
    static char* ReorderRightToLeft(const char* line);

private:
    void Release();
    void HandOn(const char* text);

    char* m_subtitleData = nullptr; // mSubtitleData: the whole script, 0-terminated
    uint32 m_size = 0;
    const char* m_cursor = nullptr;
    const char* m_end = nullptr;    // the closing double quote of the line
    float m_nextTime = 0.0f;
};

// True for the code points of the Arabic letters that join their neighbours.
bool IsArabicLetter(uint32 c);
// The presentation form of letter `c` between its neighbours (see the
// source); `c` itself outside the table or where the form does not exist.
uint32 GetArabicContextualForm(uint32 c, bool previousJoins, bool nextJoins, uint32 previous);
} // namespace kiv
