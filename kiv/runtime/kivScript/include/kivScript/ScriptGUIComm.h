#pragma once
// kiv::ScriptGUIComm: the script system's listener on the PC tool link. It
// routes message ids 46 and 47 (the script debugger's requests, types below
// 48) to the debugger, 48 (script reset) to the script manager and 49 to the
// action-graph debugging handler when one is installed. The debugger sends
// its replies as message 47. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class IDebugNotifier;
struct SkarnGuiMsg;

class ScriptGUIComm
{
public:
    enum : uint16
    {
        kMsgDebuggerAlt = 46,
        kMsgDebugger = 47,
        kMsgScriptReset = 48,
        kMsgActionGraph = 49,
    };
    // The action-graph tool's handler (type, length, payload).
    typedef void (*ActionGraphHandler)(uint32 type, uint16 length, const void* payload);

    // Makes the instance and registers its callback on the link (when one exists).
    static void Create();
    static void Destroy();
    static ScriptGUIComm* Get() { return s_instance; }

    void SetNotifier(IDebugNotifier* notifier) { m_notifier = notifier; }
    static void SetActionGraphHandler(ActionGraphHandler handler);

    // Sends one debugger message (id 47); nothing without a connected link.
    static void Send(uint32 type, uint32 length, const void* payload);
    // One update of the link (receive and dispatch); false without a link.
    static bool PollToolLink();
    // Whether a tool is connected.
    static bool IsLinkConnected();

    // The link callback (also for tests and fuzzing): (header, payload) -> 0/1.
    static int OnLinkMessage(const SkarnGuiMsg* msg, const void* payload);

    // Made by Create only (public for the allocator's construction).
    ScriptGUIComm() : m_notifier(nullptr) {}

private:

    static ScriptGUIComm* s_instance;
    IDebugNotifier* m_notifier;
};
} // namespace kiv
