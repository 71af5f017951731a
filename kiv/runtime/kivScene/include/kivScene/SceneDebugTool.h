#pragma once
// The scene debug tool's link to the PC tool (message id 54 on the development
// tool link): it streams every scene change and, on request, a traversal trace
// of the camera or of one light, answers queries about single objects and
// their cells, and obeys commands to select or frame objects. A third feature
// prints a camera trace as text on the tool's trace channel.
//
// Objects travel as 32-bit references: the object's address with its low four
// bits replaced by a kind tag (1 cell group, 2 cell, 3 entity, 4 light, 5
// terrain or cell content); 0 is none.

#include "kivMath/Vector3.h"

namespace kiv
{
class ISceneDebugToolHost;
class Scene;
struct SkarnGuiMsg;

namespace SceneDebugTool
{
enum : uint16
{
    kMessageId = 54,
};
enum RefKind : uint32
{
    kRefCellGroup = 1,
    kRefCell = 2,
    kRefEntity = 3,
    kRefLight = 4,
    kRefTerrain = 5,
};

// When the tool link is connected: takes the scene's messages (id 54).
void Connect(Scene* scene);
void Disconnect();
// Once per frame: flushes the change feed.
void ProcessComm();
// Handles one message from the PC tool (the link's callback calls it).
bool HandleMessage(const SkarnGuiMsg* header, const void* payload);

// "kivScene/DebugTool/Active".
bool IsActive();
// Returns the single-step request set by "kivScene/DebugTool/SingleStep" and clears it.
bool ConsumeSingleStep();
// Sets "Debug specific light" / "Debug specific entity" to the object's index (-1: none).
void SelectLight(const void* light);
void SelectEntity(const void* entity);
// The camera placement the last framing request asked for (the free camera takes it).
bool GetFocusCamera(Vector3* position, Vector3* angles);
// Installs the printing trace listener as the scene's camera trace listener.
void PrintCameraTrace();

uint32 MakeRef(const void* object, RefKind kind);

// --- The on-screen tool (development build), driven by the pad while "Active" is on.
// The game's side (SceneDebugToolHost.h); null leaves the on-screen tool idle.
void SetHost(ISceneDebugToolHost* host);
// Once per frame: takes the pad on the first active frame, applies a pending
// state change, runs the current state and the link's feed; gives the pad (and
// a free camera it took) back when the tool goes inactive.
void UpdateTool();
// The title, the hint line and the current state's text (debug font).
void DrawTool();
// The camera bookmarks' file (default "SceneDebugTool.BookMarks.dat"; read on
// first use of the bookmarks).
void SetBookmarksFile(const char* name);
uint32 GetNumBookmarks();
// The name of the current state: "main", "light debug" or "bookmarks".
const char* GetStateName();
// Forgets the on-screen state (the stack, the bookmarks read, the pad taken).
void ResetTool();
} // namespace SceneDebugTool
} // namespace kiv
