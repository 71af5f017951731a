#pragma once
// The cascade regions of a sun's shadow for a view: two axes across the sun's
// direction and, for each of four depth slices of the view (cascade 3 the
// nearest), the rectangle the slice covers along them. The terrain marks which
// regions hold each node.

#include "kivMath/Matrix.h"

namespace kiv
{
// `camera`: rows 0-2 the camera's right, up and forward axes, row 3 its
// position; `fovY` the vertical field of view (0: orthographic, half height
// `orthoHalfHeight`). The slices end at the split distances
// 0.5 (near (far / near)^(i / 4) + near + (far - near) i / 4), i = 1..4.
// `rects` receives 16 floats: per cascade min u, max u, min v, max v (world
// distances along the axes).
void ComputeSunCascadeBounds(const Vector3& sunDirection, const Matrix& camera, float nearZ, float farZ, float fovY,
                             float aspect, float orthoHalfHeight, Vector3* u, Vector3* v, float* rects);
} // namespace kiv
