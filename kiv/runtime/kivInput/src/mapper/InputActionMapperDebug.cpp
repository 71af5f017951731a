// The action mapper's debug output: active actions and configuration actions,
// and the primary player's disabled and forced actions.
#include "kivInput/InputActionMapper.h"

#include "InputOptions.h"
#include "kivInput/InputConfig.h"
#include "kivInput/InputServices.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugPrintf.h"

namespace kiv
{
namespace
{
const char* MapperActionName(int action)
{
    const char* name = INPUT_GetActionName(action);
    return name ? name : "?";
}

bool IsDebugActionType(int type)
{
    return type == atDebug || type == atModelView || type == atSceneDebugTool || type == atProgrammerDebug;
}
} // namespace

void InputActionMapper::DrawDebug()
{
    const InputOptionSet& o = InputOptions();
    if (o.m_showInputActions.Get() || o.m_showConfigActions.Get())
        DrawActionLists();
    if (o.m_showDisabled.Get() || o.m_showForced.Get())
        DrawDisabledAndForced();
}

void InputActionMapper::DrawActionLists()
{
    const InputOptionSet& o = InputOptions();
    const int only = o.m_onlyAction.Get();
    if (o.m_showInputActions.Get())
    {
        DEBUGDRAW_Printf("\nCurrently active InputActions:\n");
        for (int i = 0; i < INPUTACTION_MAX; ++i)
        {
            if (only >= 0 && i != only)
                continue;
            const ActionState& a = m_actions[i];
            const bool on = (a.flags & 4) != 0;
            const bool listed = a.requested || (on && o.m_showActionsOn.Get());
            if (!listed || (a.analog == 0.0f && !o.m_showAnalogsAtZero.Get()))
                continue;
            if (a.requested)
                DEBUGDRAW_Printf("action %d[%s] (%3.1f) requested\n", i, MapperActionName(i), double(a.analog));
            else
                DEBUGDRAW_Printf("action %d[%s] (%3.1f) on\t\t(%3.2f%% complete)\n", i, MapperActionName(i),
                                 double(a.analog), 100.0);
        }
        // Chords still in progress.
        for (uint32 c = 0; c < m_numConfigActions; ++c)
        {
            const ConfigActionState& cs = m_configStates[c];
            const int action = m_pConfig->m_actions[c].m_action;
            if (cs.progress != 2 || !cs.firstPart || (only >= 0 && action != only))
                continue;
            int total = 0, done = 0;
            const Part* next = nullptr;
            for (const Part* p = cs.firstPart; p; p = p->next)
            {
                ++total;
                if (p->state == 1 || p->state == 3)
                    ++done;
                else if (!next)
                    next = p;
            }
            const float percent = total ? 100.0f * float(done) / float(total) : 0.0f;
            const ActionState* a = GetActionState(action);
            if (next)
                DEBUGDRAW_Printf("action %d[%s] (%3.1f) is %3.2f%% complete, next: %d %d %d %d\n", action,
                                 MapperActionName(action), double(a ? a->analog : 0.0f), double(percent), next->input1,
                                 next->input2, next->compare, next->minDelay);
            else
                DEBUGDRAW_Printf("action %d[%s] (%3.1f) is %3.2f%% complete\n", action, MapperActionName(action),
                                 double(a ? a->analog : 0.0f), double(percent));
        }
    }
    if (o.m_showConfigActions.Get())
    {
        DEBUGDRAW_Printf("\nCurrently active ConfigActions:\n");
        for (uint32 c = 0; c < m_numConfigActions; ++c)
        {
            const InputConfigAction& ca = m_pConfig->m_actions[c];
            if (m_configStates[c].progress == 0 || (only >= 0 && ca.m_action != only))
                continue;
            const char* type = INPUT_GetActionTypeName(ca.m_type);
            DEBUGDRAW_Printf("configAction %u[%s] <Type:%s>\n", c, ca.m_name ? ca.m_name : "", type ? type : "?");
        }
    }
}

void InputActionMapper::DrawDisabledAndForced()
{
    const InputOptionSet& o = InputOptions();
    IInputPlayers* players = INPUT_GetPlayers();
    uint8 probe = 0;
    if (!players || !players->GetActionFlags(IInputPlayers::kPrimaryPlayer, 0, &probe))
        return;
    const int filter = o.m_outputFilter.Get();
    const int only = o.m_onlyAction.Get();
    for (uint32 c = 0; c < m_numConfigActions; ++c)
    {
        const InputConfigAction& ca = m_pConfig->m_actions[c];
        if (filter != 2 && IsDebugActionType(ca.m_type))
            continue;
        if (filter == 0 && (ca.m_type == atTutorial || ca.m_type == atTest))
            continue;
        if (only >= 0 && ca.m_action != only)
            continue;
        uint8 flags = 0;
        if (!players->GetActionFlags(IInputPlayers::kPrimaryPlayer, ca.m_action, &flags))
            continue;
        const int configIndex = filter == 3 ? 1 : int(c);
        const char* configName = filter == 3 ? "" : (ca.m_name ? ca.m_name : "");
        const int actionIndex = filter == 4 ? 1 : ca.m_action;
        const char* actionName = filter == 4 ? "" : MapperActionName(ca.m_action);
        if (o.m_showForced.Get() && (flags & 0xF8) == 0x18 && (flags & 4))
            DEBUGDRAW_Printf("(%d%s) (%d%s) *FORCED* AG/script\n", configIndex, configName, actionIndex, actionName);
        if (!o.m_showDisabled.Get())
            continue;
        const bool allowed = (flags & 2) != 0;
        const bool typeDisabled = GetSectionWord(ca.m_type) == 0;
        const char* typeName = INPUT_GetActionTypeName(ca.m_type);
        if (!allowed && !typeDisabled)
            DEBUGDRAW_Printf("(%d%s) (%d%s) DISABLED Action\n", configIndex, configName, actionIndex, actionName);
        else if (!allowed && typeDisabled && filter != 4)
            DEBUGDRAW_Printf("(%d%s) (%d%s) DISABLED Action & Type=%s\n", configIndex, configName, actionIndex,
                             actionName, typeName ? typeName : "?");
        else if (allowed && typeDisabled && filter != 3)
            DEBUGDRAW_Printf("(%d%s) (%d%s) DISABLED Type=%s\n", configIndex, configName, actionIndex, actionName,
                             typeName ? typeName : "?");
    }
}
} // namespace kiv
