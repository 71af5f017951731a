#include "kivObjects/InstanceToolLink.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Object.h"

#include "kivSys/GUIComm.h"

#include <cstring>

namespace kiv
{
namespace
{
InstanceToolLink::Hooks s_toolHooks;
int64 s_selected[3];

#if KIV_DEVELOPMENT
int ToolLinkCallback(const SkarnGuiMsg* msg, const void* payload)
{
    return InstanceToolLink::HandleMessage(msg, payload) ? kGUICallbackHandled : kGUICallbackNotMine;
}
#endif

int64 ObjectIdOf(const Instance* instance)
{
    return int64(int32(objdata::ObjectIdOf(instance->object)));
}
} // namespace

void InstanceToolLink::SetHooks(const Hooks& hooks)
{
    s_toolHooks = hooks;
}

const InstanceToolLink::Hooks& InstanceToolLink::GetHooks()
{
    return s_toolHooks;
}

int64 InstanceToolLink::GetSelectedObject(Selection which)
{
    return which <= kSelectNpc ? s_selected[which] : 0;
}

void InstanceToolLink::ClearSelections()
{
    s_selected[0] = s_selected[1] = s_selected[2] = 0;
}

void InstanceToolLink::Register()
{
#if KIV_DEVELOPMENT
    if (GUIComm* link = GUIComm::GetConnected())
        link->AddCallback(&ToolLinkCallback);
#endif
}

void InstanceToolLink::Unregister()
{
#if KIV_DEVELOPMENT
    if (g_guiComm)
        g_guiComm->RemoveCallback(&ToolLinkCallback);
#endif
}

bool InstanceToolLink::HandleMessage(const SkarnGuiMsg* msg, const void* payload)
{
    if (!msg)
        return false;
    if (msg->id == kMsgResetAnimDebug)
    {
        if (s_toolHooks.m_resetAnimationDebug)
        {
            InstanceManager& im = InstanceManager::Get();
            for (Instance* i = im.GetFirst(); i; i = im.GetNext(i))
                s_toolHooks.m_resetAnimationDebug(i);
        }
        return false;
    }
    if (msg->id != kMsgInstance)
        return false;
    uint32 handle[2] = {0, 0};
    if (payload && msg->length >= 8)
        std::memcpy(handle, payload, 8);
    if ((handle[0] == 0 && handle[1] == 0) || handle[0] >= kMaxInstances)
        return true;
    Instance* instance = InstanceHandle(handle[0], handle[1]).GetInstance();
    if (!instance)
        return true;
    switch (msg->type)
    {
    case 4:
        if (s_toolHooks.m_setDisplayInstance)
            s_toolHooks.m_setDisplayInstance(instance);
        s_selected[kSelectDebug] = ObjectIdOf(instance);
        break;
    case 5:
        if (s_toolHooks.m_setDisplayInstance)
            s_toolHooks.m_setDisplayInstance(nullptr);
        s_selected[kSelectDebug] = 0;
        break;
    case 6:
        if (s_toolHooks.m_selectNpc)
            s_toolHooks.m_selectNpc(instance);
        s_selected[kSelectNpc] = ObjectIdOf(instance);
        break;
    case 7:
        if (s_toolHooks.m_selectNpc)
            s_toolHooks.m_selectNpc(nullptr);
        s_selected[kSelectNpc] = 0;
        break;
    case 8:
        if (s_toolHooks.m_scriptDebugCall && instance->m_scriptObject)
            s_toolHooks.m_scriptDebugCall(instance);
        break;
    default:
        break;
    }
    // Animation debugging, for instances that have an animation.
    if (s_toolHooks.m_setAnimationDebug && (msg->type == 2 || msg->type == 3))
    {
        s_toolHooks.m_setAnimationDebug(instance, msg->type == 2);
        s_selected[kSelectAnimation] = msg->type == 2 ? ObjectIdOf(instance) : 0;
    }
    return true;
}
} // namespace kiv
