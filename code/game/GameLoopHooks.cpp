#include "GameLoopHooks.h"

GameLoopHooks& GetGameLoopHooks()
{
    static GameLoopHooks s_hooks = {};
    return s_hooks;
}
