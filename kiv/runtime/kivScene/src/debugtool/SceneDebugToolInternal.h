#pragma once
// Shared between the scene debug tool's link half and its on-screen half.

#include "kivMath/Vector3.h"

namespace kiv
{
class Scene;

// The scene the tool is connected to, or null.
Scene* SceneDebugToolScene();
// Frames a cell group, cell, entity or light (a reference kind of
// SceneDebugTool.h): the free camera stands back and above, looking at it.
void SceneDebugToolFocusOnObject(void* object, uint32 kind);
// Takes the free camera (when the host has one) and places it.
void SceneDebugToolPlaceFreeCamera(const Vector3& position, const Vector3& angles);
} // namespace kiv
