#pragma once
// The view record handed to Scene::Render.

#include "kivMath/Matrix.h"

namespace kiv
{
struct CameraViewParams
{
    float m_near = 5.0f;
    float m_far = 316455.0f;
    float m_fieldOfView = 0.0f;  // vertical, radians; 0: orthographic (half size m_orthoHalfHeight)
    float m_aspect = 1.0f;       // width / height
    float m_lodScale = 1.0f;
    Matrix m_camera;             // rows 0-2 right, up, forward; row 3 position (w 1)
    Matrix m_second;
    uint8 m_hasClipPlane = 0;
    Vector3 m_clipPlane;         // a point is clipped when dot(n, p) - w > 0
    uint32 m_passMask = 0xFFFF2FFF;
    float m_orthoHalfHeight = 100.0f;
};
} // namespace kiv
