#pragma once
// The development build's view of the collision world's geometries: the
// boxes of its bounding-box tree at one chosen depth, the pairs of
// overlapping geometries, and the geometries near the camera with their
// boxes and an optional info text, under the "Debug Draw/Draw Geometries..."
// options. DEBUGDRAW_Geometry draws one geometry; with `direct` it skips the
// filters and the box (the armor view uses it that way). Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
struct CollisionGeometry;

// The view, once per debug sub-frame.
void DEBUGDRAW_Geometries();
// One geometry: `colour` 0 asks for the automatic colour; `mode` goes to the
// shape drawer.
void DEBUGDRAW_Geometry(const CollisionGeometry* geometry, uint32 colour, uint32 mode, bool direct);
} // namespace kiv
