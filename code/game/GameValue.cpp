#include "GameValue.h"

#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

namespace
{
IGameValueTargets* s_gameValueTargets = nullptr;
float s_gameValues[kGameValueCount];
kiv::uint16 s_gameValueWords[kGameValueCount];

float GameValueDefault(int id)
{
    switch (id)
    {
    case 1:
    case 2:
    case 3:
        return 128.0f;
    case 4:
        return 0.05f;
    case 5:
        return 0.5f;
    case 10:
        return -1.0f;
    case 30:
    case 32:
    case 34:
        return 1.0f;
    case 45:
        return 10.0f;
    default:
        return 0.0f;
    }
}

void ApplyGameValue(int id, float value)
{
    IGameValueTargets* t = s_gameValueTargets;
    switch (id)
    {
    case 1:
    case 2:
    case 3:
        if (t)
        {
            t->SetSoundVolume(id - 1, int(value));
            t->SetSaveOption(id, int(value));
        }
        break;
    case 4:
    case 5:
        if (t)
            t->SetShellSetting(id, value);
        break;
    case 10:
    case 32:
        if (t)
            t->SetSaveOption(id, int(value));
        break;
    case 11:
    case 12:
    case 13:
    case 14:
    {
        static const char* const kNames[] = {"GVApplyCameraInvertX( %.1f )\n", "GVApplyCameraInvertY( %.1f )\n",
                                             "GVApplyAimInvertX( %.1f )\n", "GVApplyAimInvertY( %.1f )\n"};
        kiv::DebugPrintf(kNames[id - 11], double(value));
        if (t)
            t->SetSaveOption(id, value != 0.0f ? 1 : 0);
        break;
    }
    case 15:
        if (t)
        {
            if (value == 0.0f)
            {
                t->SetVibration(false);
            }
            else
            {
                if (value != s_gameValues[15])
                    t->PlayTestRumble(0, 180, 61440);
                t->SetVibration(true);
            }
        }
        break;
    case 16:
        if (t)
            t->SetSaveOption(id, int(kiv::uint8(int(value))));
        break;
    case 18:
        if (!t || !t->ApplyInputConfig(int(value)))
            kiv::DebugPrintf("INPUT NOT INITED: APPLY CONFIG = %d not set to input config\n", int(value));
        if (t)
            t->SetSaveOption(id, int(value));
        break;
    case 44:
        if (t)
        {
            const int lang = int(value);
            const bool noVoice = lang == 6 || lang == 10 || lang == 11 || lang == 14 || lang == 15;
            t->SetLanguage(lang, noVoice ? 0 : lang);
            t->SetSaveOption(id, lang);
        }
        break;
    case 46:
    case 47:
        if (t)
            t->SetInputMapperOption(id == 46 ? 2 : 3, value > 0.0f);
        break;
    default:
        break;
    }
}

bool GameValueIdOk(int id)
{
    KIV_ASSERTF(id >= 0 && id < kGameValueCount, "game value id %d out of range", id);
    return id >= 0 && id < kGameValueCount;
}

struct GameValueStart
{
    GameValueStart() { GameValue_ResetAll(); }
} s_gameValueStart;
} // namespace

void GameValue_SetTargets(IGameValueTargets* targets)
{
    s_gameValueTargets = targets;
}

void GameValue_ResetAll()
{
    for (int i = 0; i < kGameValueCount; ++i)
    {
        s_gameValues[i] = GameValueDefault(i);
        s_gameValueWords[i] = 0;
    }
}

void GameValue_Set(int id, float value, bool apply)
{
    if (!GameValueIdOk(id))
        return;
    if (apply)
        ApplyGameValue(id, value);
    s_gameValues[id] = value;
}

float GameValue_Get(int id)
{
    return GameValueIdOk(id) ? s_gameValues[id] : 0.0f;
}

void GameValue_SetWord(int id, kiv::uint16 word)
{
    if (GameValueIdOk(id))
        s_gameValueWords[id] = word;
}

kiv::uint16 GameValue_GetWord(int id)
{
    return GameValueIdOk(id) ? s_gameValueWords[id] : 0;
}
