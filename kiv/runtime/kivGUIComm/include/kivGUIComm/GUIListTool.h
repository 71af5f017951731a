#pragma once
// kiv::GUIListTool: list windows of the PC tool that game code fills. The
// tool tells the game which lists are shown (message 30: u32 list id at 0, a
// u32 at 12, not 0 = shown); the link installs that receiver first in its
// callback table. Filling the lists (the game's message-30 kinds) is not
// built yet. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
struct SkarnGuiMsg;

class GUIListTool
{
public:
    enum : uint16
    {
        kMessageId = 30,
    };

    void SetId(uint32 id) { m_id = id; }
    uint32 GetId() const { return m_id; }
    // Whether the tool shows this list (false until it said so).
    bool IsShown() const { return IsShown(m_id); }
    static bool IsShown(uint32 listId);

    // The link's built-in receiver of message 30 (the payload is checked
    // against its length); answers kGUICallbackHandled for message 30.
    static int OnShownMessage(const SkarnGuiMsg* msg, const void* payload);
    // Forgets every shown flag.
    static void ClearShown();

private:
    uint32 m_id = 0;
};
} // namespace kiv
