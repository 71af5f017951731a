#pragma once
// kiv::Locale: the text and voice-over languages. Language ids 0-15 (english,
// french, german, italian, spanish, japanese, portuguese, polish, ukenglish,
// russian, czech, dutch, hungarian, arabic, korean, chinese); -1 is none.
//
// The system language comes from the platform client at start-up, an override
// from the "Lang" option. Choosing falls back to the first language whose
// archive is present; when no language archive exists at all the ids stay -1
// and no language bit is set in the specialisation masks. Applying a choice
// tells the file system's language archives and the resource masks, and loads
// the localisation table. Main thread.

#include "kivSys/Types.h"

namespace kiv
{
namespace Locale
{
enum
{
    kNumLanguages = 16,
    kLanguageNone = -1,
};

int32 GetTextLanguage();
int32 GetVoiceLanguage();
int32 GetSystemLanguage();
void SetSystemLanguage(int32 id);
int32 GetOverrideLanguage();
// The language itself when it has voice-over, else 0 (english); -1 stays -1.
int32 GetDefaultVoiceLanguage(int32 textId);
// "en-us", ...; null outside 0-15.
const char* GetLanguageCode(int32 id);
// "english", ...; "default" for -1, null outside -1..15.
const char* GetLanguageName(int32 id);
bool HasVoiceOver(int32 id);
// The id of a language name (any case), -1 when none matches.
int32 FindLanguageByName(const char* name);

// Without the shell's archive flag every language is available; with it, the
// language's index archive "BIGFILE_<NAME>.000.dadez" must exist.
bool IsLanguageAvailable(int32 id);

// text = the override, else `textId`, else (-1) the system language; voice =
// `voiceId`, else the text language's default; then applies both.
void SelectLanguage(int32 textId, int32 voiceId);
// text = `textId` or the system language, stored as the override; voice =
// `voiceId` or its default; then applies both.
void SetLanguageOverride(int32 textId, int32 voiceId);

// The resource specialisation masks of the last applied choice: the two top
// (graphics back-end) bits of the file system's mask and the language's bit.
uint32 GetTextSpecMask();
uint32 GetVoiceSpecMask();
// Sets both masks (the start-up's back-end choice).
void SetSpecMasks(uint32 textMask, uint32 voiceMask);

// Whether to load the localisation table when applying (tests of the choice
// alone switch it off). On at start.
void SetLoadTableOnApply(bool load);
// Back to the start state (tests).
void Reset();
} // namespace Locale
} // namespace kiv
