#include "kivInput/PCInputActionHandler.h"

#include "InputMemTags.h"
#include "kivInput/InputActions.h"
#include "kivInput/InputServices.h"
#include "kivInput/PCInput.h"
#include "kivSys/Alloc.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
PCInputActionHandler* s_pcActionHandler = nullptr;
} // namespace

PCInputActionHandler::PCInputActionHandler() : m_numActions(0)
{
    m_actions[m_numActions++] = INPUTACTION_Mouse_Right_Down;
}

void PCInputActionHandler::Update()
{
    IInputPlayers* players = INPUT_GetPlayers();
    if (!players)
        return;
    for (int32 i = 0; i < m_numActions; ++i)
    {
        uint8 flags = 0;
        if (!players->GetActionFlags(IInputPlayers::kLocalPlayer, m_actions[i], &flags))
            return; // no local player, or no record
        if (flags & 4)
            PCINPUT_TraceActionSwitch(m_actions[i]);
    }
}

bool PCINPUT_CreateActionHandler()
{
    if (s_pcActionHandler)
        return false;
    s_pcActionHandler = KIV_NEW(PCInputActionHandler, InputSystemMemTag());
    return s_pcActionHandler != nullptr;
}

void PCINPUT_DestroyActionHandler()
{
    KIV_DELETE(s_pcActionHandler);
    s_pcActionHandler = nullptr;
}

void PCINPUT_UpdateActionHandler()
{
    if (s_pcActionHandler)
        s_pcActionHandler->Update();
}

void PCINPUT_TraceActionSwitch(int action)
{
    if (action == INPUTACTION_Mouse_Right)
        TraceLogPrintf(g_defaultLog.GetIndex(), "Switch Action:INPUTACTION_Mouse_Right \n");
    else if (action == INPUTACTION_Mouse_Right_Down)
        TraceLogPrintf(g_defaultLog.GetIndex(), "Switch Action:INPUTACTION_Mouse_Right_Down \n");
}
} // namespace kiv
