#include "kivLocale/Locale.h"

#include "kivFile/FileSystemStack.h"
#include "kivFile/MultiLanguageDadezArchiveFileSystem.h"
#include "kivLocale/LocalizationTable.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/GameShell.h"
#include "kivSys/Option.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace kiv
{
namespace
{
struct LanguageInfo
{
    const char* m_code;
    const char* m_name;
    bool m_voiceOver;
};

const LanguageInfo kLanguages[Locale::kNumLanguages] = {
    {"en-us", "english", true},    {"fr-fr", "french", true},   {"de-de", "german", true},
    {"it-it", "italian", true},    {"es-es", "spanish", true},  {"ja-jp", "japanese", true},
    {"pt-pt", "portuguese", false}, {"pl-pl", "polish", true},  {"en-uk", "ukenglish", true},
    {"ru-ru", "russian", true},    {"cs-cz", "czech", false},   {"nl-nl", "dutch", false},
    {"hu-hu", "hungarian", true},  {"ar-eg", "arabic", true},   {"ko-ko", "korean", false},
    {"zh-cn", "chinese", false},
};

int32 s_systemLanguage = 0;
int32 s_overrideLanguage = Locale::kLanguageNone;
int32 s_textLanguage = Locale::kLanguageNone;
int32 s_voiceLanguage = Locale::kLanguageNone;
uint32 s_textSpecMask = 0;
uint32 s_voiceSpecMask = 0;
bool s_loadTableOnApply = true;

// The archive layer asks the locale for its language names.
class LocaleArchiveNames : public IArchiveLanguageNames
{
public:
    const char* GetLanguageName(int32 languageId) override
    {
        return languageId >= 0 && languageId < Locale::kNumLanguages ? kLanguages[languageId].m_name : nullptr;
    }
};
LocaleArchiveNames s_archiveNames;

// The first available id for text (`voice` false) or voice-over: the wanted
// one, else the first other from 0 to 15, else -1.
int32 ChooseLanguage(int32 wanted, bool voice)
{
    auto usable = [voice](int32 id) { return (!voice || kLanguages[id].m_voiceOver) && Locale::IsLanguageAvailable(id); };
    if (wanted >= 0 && wanted < Locale::kNumLanguages && usable(wanted))
        return wanted;
    for (int32 id = 0; id < Locale::kNumLanguages; ++id)
    {
        if (id != wanted && usable(id))
            return id;
    }
    return Locale::kLanguageNone;
}

uint32 LanguageBit(int32 id)
{
    // No language (no language archive at all) sets no bit.
    return id >= 0 && id < 32 ? 1u << id : 0u;
}

void ApplyLanguages(int32 textId, int32 voiceId)
{
    MultiLanguageDadezArchiveFileSystem::SetLanguageNames(&s_archiveNames);
    s_textLanguage = ChooseLanguage(textId, false);
    s_voiceLanguage = ChooseLanguage(voiceId, true);
    DebugPrintf("langid = %d, v/o langid = %d\n", int(s_textLanguage), int(s_voiceLanguage));

    const uint32 fsMask = g_pFS ? g_pFS->GetSpecMask() : 0x7FFFFFFFu;
    const uint32 topBits = fsMask & 0xC0000000u;
    if (g_pFS)
        MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(s_textLanguage, s_voiceLanguage);
    s_textSpecMask = topBits | LanguageBit(s_textLanguage);
    s_voiceSpecMask = topBits | LanguageBit(s_voiceLanguage);
    if (s_loadTableOnApply)
        LocalizationTable::Load();
    // The font system reloads its font for the new language once it exists.
}

// "Lang": the override language by name.
void OnLangChanged(Option<const char*>* option)
{
    const char* value = option->Get();
    int32 id = Locale::FindLanguageByName(value);
    if (id == 8)
        id = Locale::kLanguageNone; // "ukenglish" is no accepted value
    s_overrideLanguage = id;
    if (s_textLanguage != Locale::kLanguageNone && id != Locale::kLanguageNone && Locale::IsLanguageAvailable(id))
        Locale::SelectLanguage(id, s_voiceLanguage);
}

const OptionValueName<const char*> kLangChoices[] = {
    {"default", "Default"},  {"english", "English"}, {"french", "French"},         {"german", "German"},
    {"italian", "Italian"},  {"japanese", "Japanese"}, {"spanish", "Spanish"},     {"portuguese", "Portuguese"},
    {"polish", "Polish"},    {"czech", "Czech"},     {"russian", "Russian"},       {"dutch", "Dutch"},
    {"hungarian", "Hungarian"}, {"arabic", "Arabic"}, {"korean", "Korean"},        {"chinese", "Chinese"},
};

Option<const char*>& LangOption()
{
    static Option<const char*> s_option("Debug/Locale/Language", "default");
    static const bool s_init = [] {
        s_option.AddName("Lang");
        s_option.SetHelp("Specifies the language for text and audio");
        s_option.SetLimits(OptionLimits<const char*>(kLangChoices, int32(KIV_ARRAY_COUNT(kLangChoices))));
        s_option.SetOnPostModify(&OnLangChanged);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

// Registers the option with the others at static initialisation.
const bool s_langRegistered = (LangOption(), true);
} // namespace

namespace Locale
{
int32 GetTextLanguage()
{
    return s_textLanguage;
}

int32 GetVoiceLanguage()
{
    return s_voiceLanguage;
}

int32 GetSystemLanguage()
{
    return s_systemLanguage;
}

void SetSystemLanguage(int32 id)
{
    s_systemLanguage = id;
}

int32 GetOverrideLanguage()
{
    return s_overrideLanguage;
}

int32 GetDefaultVoiceLanguage(int32 textId)
{
    if (textId < 0 || textId >= kNumLanguages)
        return textId < 0 ? kLanguageNone : 0;
    return kLanguages[textId].m_voiceOver ? textId : 0;
}

const char* GetLanguageCode(int32 id)
{
    return id >= 0 && id < kNumLanguages ? kLanguages[id].m_code : nullptr;
}

const char* GetLanguageName(int32 id)
{
    if (id == kLanguageNone)
        return "default";
    return id >= 0 && id < kNumLanguages ? kLanguages[id].m_name : nullptr;
}

bool HasVoiceOver(int32 id)
{
    return id >= 0 && id < kNumLanguages && kLanguages[id].m_voiceOver;
}

int32 FindLanguageByName(const char* name)
{
    if (!name)
        return kLanguageNone;
    for (int32 id = 0; id < kNumLanguages; ++id)
    {
        if (strcasecmp(name, kLanguages[id].m_name) == 0)
            return id;
    }
    return kLanguageNone;
}

bool IsLanguageAvailable(int32 id)
{
    if (id < 0 || id >= kNumLanguages)
        return false;
    if (!g_pGameShell || !g_pGameShell->m_archive)
        return true;
    if (!g_pFS)
        return false;
    char upper[16];
    uint32 i = 0;
    for (const char* p = kLanguages[id].m_name; *p && i + 1 < sizeof(upper); ++p)
        upper[i++] = char(std::toupper(static_cast<unsigned char>(*p)));
    upper[i] = '\0';
    char name[64];
    std::snprintf(name, sizeof(name), "BIGFILE_%s.000.dadez", upper);
    g_pFS->PushSuspend(2, 0);
    const bool exists = g_pFS->FileExists(name);
    g_pFS->PopSuspend(2);
    return exists;
}

void SelectLanguage(int32 textId, int32 voiceId)
{
    int32 text = s_overrideLanguage != kLanguageNone ? s_overrideLanguage : textId;
    if (text == kLanguageNone)
        text = s_systemLanguage;
    const int32 voice = voiceId != kLanguageNone ? voiceId : GetDefaultVoiceLanguage(text);
    ApplyLanguages(text, voice);
}

void SetLanguageOverride(int32 textId, int32 voiceId)
{
    const int32 text = textId != kLanguageNone ? textId : s_systemLanguage;
    const int32 voice = voiceId != kLanguageNone ? voiceId : GetDefaultVoiceLanguage(text);
    s_overrideLanguage = text;
    ApplyLanguages(text, voice);
}

uint32 GetTextSpecMask()
{
    return s_textSpecMask;
}

uint32 GetVoiceSpecMask()
{
    return s_voiceSpecMask;
}

void SetSpecMasks(uint32 textMask, uint32 voiceMask)
{
    s_textSpecMask = textMask;
    s_voiceSpecMask = voiceMask;
}

void SetLoadTableOnApply(bool load)
{
    s_loadTableOnApply = load;
}

void Reset()
{
    s_systemLanguage = 0;
    s_overrideLanguage = kLanguageNone;
    s_textLanguage = kLanguageNone;
    s_voiceLanguage = kLanguageNone;
    s_textSpecMask = 0;
    s_voiceSpecMask = 0;
    s_loadTableOnApply = true;
}
} // namespace Locale
} // namespace kiv
