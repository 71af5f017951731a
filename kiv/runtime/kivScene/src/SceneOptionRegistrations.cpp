// The scene module's development options that only displays and debugging
// aids read; registered with the others so that menus, the command line and
// argument files know them. The options the scene code reads are in SceneOptions.cpp.

#include "kivSys/Option.h"

namespace kiv
{
namespace
{
uint32 s_captureRequests = 0;
bool s_entityAtCursorRequest = false;

void RequestOcclusionCapture(CommandOption*)
{
    ++s_captureRequests;
}

void RequestEntityAtCursor(CommandOption*)
{
    s_entityAtCursorRequest = true;
}

Option<int> s_drawPolyPart("kivScene/Occluders/DrawPolyPart", 0);
Option<int> s_threadAffinity("kivScene/Jobs/Force thread affinity (-1 for all)", -1);
Option<int> s_drawFinalTree("kivScene/Occluders/Draw final occlusion tree in cell #", -1);
Option<int> s_drawIterativeTree("kivScene/Occluders/Draw iterative occlusion tree #", -1);
Option<const char*> s_showTimerGroup("kivScene/Show Timer Group", "None");
CommandOption s_captureNow("kivScene/Occluders/Capture camera occlusion volume NOW!", &RequestOcclusionCapture);
CommandOption s_entityAtCursor("kivScene/Lights and Entities/Debug next entity at cursor", &RequestEntityAtCursor);

Option<bool> s_occluderBools[] = {
    {"kivScene/Occluders/Draw light occlusion volume", false},
    {"kivScene/Occluders/Draw camera occlusion volume", false},
    {"kivScene/Occluders/Draw occluders", false},
    {"kivScene/Occluders/Draw captured occlusion volume", true},
};
Option<bool> s_lightAndEntityBools[] = {
    {"kivScene/Lights and Entities/Draw Sun reverse poly", false},
    {"kivScene/Lights and Entities/Draw terrain (IMF only) names", false},
    {"kivScene/Lights and Entities/Draw terrain node volumes", false},
    {"kivScene/Lights and Entities/Draw terrain jobbranch volumes", false},
    {"kivScene/Lights and Entities/Draw terrain volumes", false},
    {"kivScene/Lights and Entities/Disable entity distance culling", false},
    {"kivScene/Lights and Entities/Draw entity caches", false},
    {"kivScene/Lights and Entities/Draw entity names", false},
    {"kivScene/Lights and Entities/Hide spheres when drawing entity volumes", false},
    {"kivScene/Lights and Entities/Draw entity volumes", false},
    {"kivScene/Lights and Entities/Draw light entity volumes", false},
    {"kivScene/Lights and Entities/Disable shadow testing optimization", false},
    {"kivScene/Lights and Entities/Draw light names", false},
    {"kivScene/Lights and Entities/Draw light volumes", false},
    {"kivScene/Lights and Entities/Debug light on entities", false},
    {"kivScene/Lights and Entities/Debug light on terrain", false},
    {"kivScene/Lights and Entities/Only draw lit objects", false},
    {"kivScene/Lights and Entities/Draw Sun reverse and view frustum volumes", false},
    {"kivScene/Lights and Entities/Enable sun backtrace", true},
    {"kivScene/Lights and Entities/Enable light alternative cell probing", true},
};
Option<bool> s_sceneBools[] = {
    {"kivScene/Disable terrain shadow fix", false},
    {"kivScene/Disable accurate terrain polytope test", false},
    {"kivScene/Force region masks to 0xf", false},
    {"kivScene/Disable Cell Mesh Shadows", false},
    {"kivScene/Show Custom SH Sample Point", false},
    {"kivScene/StreamGroups/Draw list of streamgroups", false},
    {"kivScene/Jobs/Break on intersection job", false},
    {"kivScene/Cells and Portals/Draw active cell info", false},
    {"kivScene/Cells and Portals/Draw portal cell IDs", false},
    {"kivScene/Cells and Portals/Draw list of cells", false},
    {"kivScene/Cells and Portals/Draw BSP", false},
    {"kivScene/Cells and Portals/Draw cell mesh", false},
    {"kivScene/Cells and Portals/Draw subcell bboxes", false},
};

struct SceneOptionLimitSetup
{
    SceneOptionLimitSetup() { s_threadAffinity.SetLimits(OptionLimits<int>(-1, 7, 1)); }
};
SceneOptionLimitSetup s_limitSetup;
} // namespace
} // namespace kiv
