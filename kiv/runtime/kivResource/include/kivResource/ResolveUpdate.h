#pragma once
// kiv::ResolveUpdate: live resource update of the development build. The PC
// tool pushes rebuilt DRM files into the running game (tool-link messages 39
// and 40: reload that file, 40 overwriting resources whose version changed)
// and asks it to keep single resident resources alive (message 35). Loaded
// resources move into one keeper object, "ResolveUpdateGlobalUpdateObject",
// so that they outlive the file that brought them; the keeper lives until
// Shutdown. When an update has ended the game answers message 39 with the
// update id. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class ResolveObject;
struct SkarnGuiMsg;

namespace ResolveUpdate
{
enum : uint16
{
    kMsgKeepResource = 35,
    kMsgUpdate = 39,
    kMsgForceUpdate = 40,
};

// Registers the message handler with the tool link (when one exists).
void Init();
// Removes the handler and releases the keeper.
void Shutdown();
// The tool-link callback: kGUICallbackHandled for 35, 39 and 40, else
// kGUICallbackNotMine. Every payload field is checked against its length.
int OnToolMessage(const SkarnGuiMsg* msg, const void* payload);
// The keeper, or null before the first update.
ResolveObject* GetUpdateObject();
// Tells the tool that update `updateId` has ended (message 39).
void NotifyGameUpdateEnded(uint32 updateId);
} // namespace ResolveUpdate
} // namespace kiv
