#include "kivGUIComm/GUIListTool.h"

#include "kivSys/Alloc.h"
#include "kivSys/GUIComm.h"
#include "kivSys/HashMap.h"

#include <cstring>

namespace kiv
{
namespace
{
HashMap<uint32, bool>& ShownLists()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivGUIComm/Container/HashMap");
    static HashMap<uint32, bool> s_shown(s_tag, true, 17);
    return s_shown;
}
} // namespace

bool GUIListTool::IsShown(uint32 listId)
{
    const bool* shown = ShownLists().FindValue(listId);
    return shown && *shown;
}

void GUIListTool::ClearShown()
{
    ShownLists().clear();
}

int GUIListTool::OnShownMessage(const SkarnGuiMsg* msg, const void* payload)
{
    if (!msg || msg->id != kMessageId)
        return kGUICallbackNotMine;
    if (!payload || msg->length < 16)
        return kGUICallbackHandled;
    uint32 listId, shown;
    std::memcpy(&listId, payload, 4);
    std::memcpy(&shown, static_cast<const uint8*>(payload) + 12, 4);
    if (bool* flag = ShownLists().FindValue(listId))
        *flag = shown != 0;
    else
        ShownLists().insert(listId, shown != 0);
    return kGUICallbackHandled;
}
} // namespace kiv
