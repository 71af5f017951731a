#pragma once
// kiv::DP_Obj and its shapes: the persistent debug-draw primitives that game
// code keeps and draws each frame. Each keeps a centre, its colour and its
// own sizes; the visibility test asks the debug draw whether a sphere around
// the centre is worth drawing (radius by shape: sphere and cube their size;
// box the length of its half extent; cone, cylinder, capsule and wedge the
// larger of half the height and the radius; axes and quaternion their size).
// Also the debug shape operations that queue lines: a 12-segment circle and
// the axes of a matrix. Main thread, during the debug draw pass.

#include "kivMath/Matrix.h"
#include "kivMath/Quat.h"
#include "kivSys/Types.h"

namespace kiv
{
class DP_Obj
{
public:
    explicit DP_Obj(const Vector3& centre, uint32 colour) : m_centre(centre), m_colour(colour) {}
    virtual bool IsVisible() const;
    virtual void Draw() const = 0;
    virtual ~DP_Obj() {}

    Vector3 m_centre;
    uint32 m_colour;

protected:
    // The radius of the visibility sphere.
    virtual float Radius() const { return 0.0f; }
};

class DP_Text : public DP_Obj
{
public:
    DP_Text(const Vector3& at, uint32 colour, const char* text);
    void Draw() const override;
    char m_text[64];
};

class DP_Segment : public DP_Obj
{
public:
    DP_Segment(const Vector3& from, const Vector3& to, uint32 colour) : DP_Obj(from, colour), m_to(to) {}
    void Draw() const override;
    Vector3 m_to;

protected:
    float Radius() const override;
};

class DP_Vector : public DP_Segment
{
public:
    DP_Vector(const Vector3& from, const Vector3& direction, uint32 colour)
        : DP_Segment(from, from + direction, colour)
    {
    }
    void Draw() const override;
};

class DP_Sphere : public DP_Obj
{
public:
    DP_Sphere(const Vector3& centre, float radius, uint32 colour) : DP_Obj(centre, colour), m_size(radius) {}
    void Draw() const override;
    float m_size;

protected:
    float Radius() const override { return m_size; }
};

class DP_Cube : public DP_Obj
{
public:
    DP_Cube(const Vector3& centre, float size, uint32 colour) : DP_Obj(centre, colour), m_size(size) {}
    void Draw() const override;
    float m_size;

protected:
    float Radius() const override { return m_size; }
};

class DP_Box : public DP_Obj
{
public:
    DP_Box(const Vector3& centre, const Vector3& halfExtent, uint32 colour)
        : DP_Obj(centre, colour), m_halfExtent(halfExtent)
    {
    }
    void Draw() const override;
    Vector3 m_halfExtent;

protected:
    float Radius() const override;
};

// Cones, cylinders, capsules and wedges: a height along z and a radius.
class DP_Round : public DP_Obj
{
public:
    DP_Round(const Vector3& centre, float height, float radius, uint32 colour)
        : DP_Obj(centre, colour), m_height(height), m_radius(radius)
    {
    }
    float m_height;
    float m_radius;

protected:
    float Radius() const override { return m_height * 0.5f > m_radius ? m_height * 0.5f : m_radius; }
};

class DP_Cone : public DP_Round
{
public:
    using DP_Round::DP_Round;
    void Draw() const override;
};

class DP_Cylinder : public DP_Round
{
public:
    using DP_Round::DP_Round;
    void Draw() const override;
};

class DP_Capsule : public DP_Round
{
public:
    using DP_Round::DP_Round;
    void Draw() const override;
};

class DP_Wedge : public DP_Round
{
public:
    using DP_Round::DP_Round;
    void Draw() const override;
};

class DP_Axes : public DP_Obj
{
public:
    DP_Axes(const Matrix& frame, float size) : DP_Obj(frame.GetTranslation(), 0xFFFFFFFFu), m_frame(frame), m_size(size) {}
    void Draw() const override;
    Matrix m_frame;
    float m_size;

protected:
    float Radius() const override { return m_size; }
};

class DP_Quat : public DP_Obj
{
public:
    DP_Quat(const Vector3& centre, const Quat& q, float size) : DP_Obj(centre, 0xFFFFFFFFu), m_quat(q), m_size(size) {}
    void Draw() const override;
    Quat m_quat;
    float m_size;

protected:
    float Radius() const override { return m_size; }
};

// A throw's path: start, velocity and gravity over a time.
class DP_Parabola : public DP_Obj
{
public:
    DP_Parabola(const Vector3& start, const Vector3& velocity, float gravity, float seconds, uint32 colour)
        : DP_Obj(start, colour), m_velocity(velocity), m_gravity(gravity), m_seconds(seconds)
    {
    }
    void Draw() const override;
    Vector3 m_velocity;
    float m_gravity;
    float m_seconds;
};

// Check points with the debug draw's three default colours.
class DP_Checkpts : public DP_Obj
{
public:
    enum
    {
        kMaxPoints = 32,
    };
    explicit DP_Checkpts(const Vector3& centre);
    ~DP_Checkpts() override { m_count = 0; }
    bool Add(const Vector3& point);
    void Draw() const override;
    Vector3 m_points[kMaxPoints];
    uint32 m_count;
    uint32 m_colours[3];
};

namespace DebugShapes
{
// A circle of 12 segments around `centre` in the plane of `frame`'s x and y axes.
void DrawCircle(const Vector3& centre, const Matrix& frame, float radius, uint32 colour);
// The axes of a matrix at `position` (identity rotation without one).
void DrawMatrixAxes(const Vector3& position, const Matrix* rotation, float length);
} // namespace DebugShapes
} // namespace kiv
