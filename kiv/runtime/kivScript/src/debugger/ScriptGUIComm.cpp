#include "kivScript/ScriptGUIComm.h"

#include "kivScript/DebugManager.h"
#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/GUIComm.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
ScriptGUIComm* ScriptGUIComm::s_instance = nullptr;

namespace
{
ScriptGUIComm::ActionGraphHandler s_actionGraphHandler = nullptr;
} // namespace

void ScriptGUIComm::Create()
{
    TraceLogPrintf(ScriptTraceLogs::Debugger().GetIndex(), "ScriptGUIComm::Create()");
    KIV_ASSERT_MSG(s_instance == nullptr, "s_instance == 0");
    if (s_instance)
        return;
    s_instance = KIV_NEW(ScriptGUIComm, ScriptMemTags::ScriptDebug());
    if (s_instance && g_guiComm)
        g_guiComm->AddCallback(&OnLinkMessage);
}

void ScriptGUIComm::Destroy()
{
    KIV_ASSERT_MSG(s_instance != nullptr, "s_instance != 0");
    if (!s_instance)
        return;
    if (g_guiComm)
        g_guiComm->RemoveCallback(&OnLinkMessage);
    s_instance->m_notifier = nullptr;
    KIV_DELETE(s_instance);
    s_instance = nullptr;
}

void ScriptGUIComm::SetActionGraphHandler(ActionGraphHandler handler)
{
    s_actionGraphHandler = handler;
}

void ScriptGUIComm::Send(uint32 type, uint32 length, const void* payload)
{
    // A reply that can never fit the link is refused here, not truncated.
    if (length >= 0xFFFF)
    {
        TraceLogPrintf(ScriptTraceLogs::Debugger().GetIndex(), "Debugger message %u of %u bytes is too large; not sent",
                       unsigned(type), unsigned(length));
        return;
    }
    if (GUIComm* link = GUIComm::GetConnected())
        link->SendMessage(kMsgDebugger, type, uint16(length), payload);
}

bool ScriptGUIComm::PollToolLink()
{
    if (!g_guiComm)
        return false;
    g_guiComm->Update();
    return true;
}

bool ScriptGUIComm::IsLinkConnected()
{
    return GUIComm::GetConnected() != nullptr;
}

int ScriptGUIComm::OnLinkMessage(const SkarnGuiMsg* msg, const void* payload)
{
    if (!s_instance || !msg)
        return kGUICallbackNotMine;
    switch (msg->id)
    {
    case kMsgScriptReset:
    {
        // The text is ended by its terminator or by the payload's end.
        char text[256];
        const uint32 n = payload ? (msg->length < sizeof(text) - 1 ? msg->length : uint32(sizeof(text) - 1)) : 0;
        if (n)
            std::memcpy(text, payload, n);
        text[n] = '\0';
        if (ScriptManager* manager = ScriptManager::TryGet())
            manager->ScriptReset(int32(msg->type), text);
        return kGUICallbackHandled;
    }
    case kMsgDebuggerAlt:
    case kMsgDebugger:
        if (msg->type < 48 && s_instance->m_notifier)
            return s_instance->m_notifier->OnMessage(msg->type, msg->length, payload) ? kGUICallbackHandled
                                                                                       : kGUICallbackNotMine;
        return kGUICallbackNotMine;
    case kMsgActionGraph:
        if (s_actionGraphHandler)
            s_actionGraphHandler(msg->type, msg->length, payload);
        return kGUICallbackNotMine;
    default:
        return kGUICallbackNotMine;
    }
}
} // namespace kiv
