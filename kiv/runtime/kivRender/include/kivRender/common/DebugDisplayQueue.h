#pragma once
// kiv::DebugDisplayQueue: the engine-wide queue of debug geometry and text of the
// development build. Code anywhere queues shapes and text during a frame; the
// frame's render code flushes the queue. Until the renderer's immediate draws
// exist the queue keeps what it was given (tests and tools read it) and a
// flush forgets it. Main thread only.

#include "kivMath/Matrix.h"
#include "kivRender/common/DebugDisplay.h"
#include "kivSys/Array.h"

namespace kiv
{
class DebugDisplayQueue : public DebugDisplay
{
public:
    enum Code : uint32
    {
        kCodeText2D = 1,
        kCodeSphere = 2,
        kCodeTriangle = 4,
        kCodeLine = 5,
        kCodeText3D = 6,
        kCodeSpotVolume = 11,
    };
    struct Record
    {
        uint32 m_code;
        Vector3 m_points[3];
        float m_radius;
        float m_radius2;
        DebugColour m_colour;
    };
    struct Text
    {
        TextKind m_kind;
        float m_x, m_y, m_z;
        DebugColour m_colour;
        const char* m_text;  // valid until the next flush
    };

    // The singleton (asserts that none exists / that one exists).
    static DebugDisplayQueue* Create();
    static void Destroy();
    static DebugDisplayQueue* GetInstance();
    static bool Exists() { return s_instance != nullptr; }

    DebugDisplayQueue() = default;
    ~DebugDisplayQueue() override;

    void DrawLine(const Vector3& a, const Vector3& b, const DebugColour& colour) override;
    void DrawTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const DebugColour& colour) override;
    void DrawSphere(const Vector3& centre, float radius, const DebugColour& colour) override;
    void DrawSpotVolume(const Vector3& a, const Vector3& b, float farRadius, float nearRadius,
                        const DebugColour& colour) override;

    // Forgets the queue; returns the number of shapes it held.
    uint32 Flush();
    uint32 GetNumRecords() const { return m_records.size(); }
    const Record& GetRecord(uint32 i) const { return m_records[i]; }
    uint32 GetNumTexts() const { return m_texts.size(); }
    const Text& GetText(uint32 i) const { return m_texts[i]; }
    uint32 CountRecords(uint32 code) const;

protected:
    void AddText(TextKind kind, float x, float y, float z, const DebugColour& colour, const char* text) override;

private:
    static DebugDisplayQueue* s_instance;
    Array<Record> m_records;
    Array<Text> m_texts;
};
} // namespace kiv
