#pragma once
// InstanceToolLink: the level-editor tool's instance selection. The tool
// picks instances by handle (message type 200) to show them in the debug
// display, debug them as NPCs, run their script's debug call or switch their
// animation debugging on; the object ids it picked are remembered and flag
// the notices of new instances sent to it (Instance::AnnounceToTool). The
// displays and debuggers it drives belong to other subsystems, reached through
// the hooks. Main thread only, development build.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
struct SkarnGuiMsg;

class InstanceToolLink
{
public:
    enum : uint16
    {
        kMsgInstance = 200,
        kMsgResetAnimDebug = 53,
    };
    enum Selection : uint32
    {
        kSelectAnimation = 0,
        kSelectDebug = 1,
        kSelectNpc = 2,
    };
    struct Hooks
    {
        void (*m_setDisplayInstance)(Instance* instance); // null: none
        void (*m_selectNpc)(Instance* instance);          // null: none
        void (*m_scriptDebugCall)(Instance* instance);
        void (*m_setAnimationDebug)(Instance* instance, bool on);
        void (*m_resetAnimationDebug)(Instance* instance);
        // The stream-layer name of an instance's intro ("" when none).
        const char* (*m_layerName)(Instance* instance);
    };

    // The message handler: (header, payload) -> true when the message was for it.
    static bool HandleMessage(const SkarnGuiMsg* msg, const void* payload);
    // Registers the handler with the tool link (development build).
    static void Register();
    // Takes it off again (the game's shut-down, before the instances go).
    static void Unregister();
    static void SetHooks(const Hooks& hooks);
    static const Hooks& GetHooks();
    // The object ids the tool picked (sign-extended), 0 for none.
    static int64 GetSelectedObject(Selection which);
    static void ClearSelections();
};
} // namespace kiv
