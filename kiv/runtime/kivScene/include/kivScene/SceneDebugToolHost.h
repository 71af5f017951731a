#pragma once
// What the scene debug tool's on-screen half needs of the game around it: the
// pad (the tool's buttons, taken over while the tool runs), the free camera,
// the camera's stream unit, the button labels of the debug display, and the
// microsecond clock. The game's debug layer implements it and installs it with
// SceneDebugTool::SetHost; without a host the on-screen tool does nothing.

#include "kivMath/Vector3.h"

namespace kiv
{
class SceneCellGroup;

namespace SceneDebugTool
{
// The tool's buttons; their input actions are "INPUTACTION_SceneDebugTool_ButtonA",
// "..._ButtonB", "..._ButtonX", "..._ButtonY", "..._ButtonLB", "..._ButtonRB",
// "INPUTACTION_LT", "INPUTACTION_RT", "INPUTACTION_SceneDebugTool_DpadUp",
// "..._DpadDown", "..._DpadLeft" and "..._DpadRight".
enum Button : uint32
{
    kButtonA,
    kButtonB,
    kButtonX,
    kButtonY,
    kButtonLB,
    kButtonRB,
    kButtonLT,
    kButtonRT,
    kDpadUp,
    kDpadDown,
    kDpadLeft,
    kDpadRight,
    kNumButtons,
};
const char* GetButtonActionName(Button button);
} // namespace SceneDebugTool

class ISceneDebugToolHost
{
public:
    virtual ~ISceneDebugToolHost() {}
    // The pad, read through the tool's action section; false while its input is unavailable.
    virtual bool IsButtonHeld(SceneDebugTool::Button button) = 0;
    virtual bool WasButtonPressed(SceneDebugTool::Button button) = 0;
    // Taking the pad: the input's debug configuration with the DEBUG and the
    // tool's action sections on, the primary player's controller stops
    // tracking actions; giving it back restores the defaults.
    virtual void CapturePad() = 0;
    virtual void ReleasePad() = 0;
    // The free camera: taken (true when held afterwards), given back, placed
    // (position, orientation angles) and the current camera's place.
    virtual bool TakeFreeCamera() = 0;
    virtual void ReleaseFreeCamera() = 0;
    virtual void SetFreeCamera(const Vector3& position, const Vector3& angles) = 0;
    virtual void GetCamera(Vector3* position, Vector3* angles) = 0;
    // The cell group of the stream unit the current camera is in, or null.
    virtual SceneCellGroup* GetCameraCellGroup() = 0;
    // A label beside a pad button for this frame (the first set wins).
    virtual void SetButtonLabel(SceneDebugTool::Button button, const char* text) = 0;
    virtual uint64 GetMicroseconds() = 0;
};
} // namespace kiv
