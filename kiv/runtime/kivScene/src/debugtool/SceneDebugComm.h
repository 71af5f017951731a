#pragma once
// Record buffers of the scene debug tool's messages: a type byte and its
// payload per record, sent as one message when full or when flushed.

#include "kivScene/SceneDebug.h"
#include "kivScene/SceneDebugTool.h"

namespace kiv
{
class SceneDebugRecords
{
public:
    enum : uint32
    {
        kBufferSize = 1024,
    };
    // `headerBytes`: bytes the message puts in front of the records.
    SceneDebugRecords(uint32 messageType, uint32 headerBytes)
        : m_type(messageType), m_headerBytes(headerBytes), m_pos(0), m_count(0), m_sequence(0)
    {
    }
    // Starts a record of `payloadBytes` after its type byte; flushes first when it would not fit.
    void Begin(uint8 type, uint32 payloadBytes);
    void Put8(uint8 v) { Put(&v, 1); }
    void Put16(uint16 v) { Put(&v, 2); }
    void Put32(uint32 v) { Put(&v, 4); }
    void PutString(const char* text);
    void Put(const void* data, uint32 bytes);
    // Sends the records (when there are any) and empties the buffer.
    void Flush();
    uint32 GetCount() const { return m_count; }
    void SetSequence(uint32 next) { m_sequence = next; }

private:
    uint32 m_type;
    uint32 m_headerBytes;
    uint32 m_pos;
    uint16 m_count;
    uint32 m_sequence;
    uint8 m_records[kBufferSize];
};

// The change feed: one record per scene change.
class SceneMutationComm : public ISceneMutationListener
{
public:
    SceneMutationComm() : m_records(7, 6) { m_records.SetSequence(1); }
    void OnCellGroupAdded(SceneCellGroup* group, uint32 index) override;
    void OnCellGroupRemoved(SceneCellGroup* group, uint32 index) override;
    void OnCellGroupRenamed(SceneCellGroup* group) override;
    void OnEntityAdded(SceneEntity* entity, uint32 index) override;
    void OnEntityRemoved(SceneEntity* entity, uint32 index) override;
    void OnEntityRenamed(SceneEntity* entity, uint32 index) override;
    void OnLightAdded(SceneLight* light, uint32 index) override;
    void OnLightRemoved(SceneLight* light, uint32 index) override;
    void OnLightRenamed(SceneLight* light, uint32 index) override;
    void OnCellContentAdded(void* item, SceneCell* cell) override;
    void OnCellContentRemoved(void* item, SceneCell* cell) override;
    void Flush() { m_records.Flush(); }
    void WriteName(uint32 ref, const char* name);

private:
    SceneDebugRecords m_records;
};

// A traversal trace for the PC tool; deletes itself at End.
class SceneTraceComm : public ISceneTraceListener
{
public:
    SceneTraceComm(Scene* scene, SceneLight* light) : m_pScene(scene), m_pLight(light), m_records(9, 2) {}
    void Begin() override;
    void EnterCell(SceneCell* cell, SceneCell* fromCell, const uint32* portalIndices, uint32 count) override;
    void EnterCellThroughOmniPortal(SceneCell* cell, SceneCell* fromCell) override;
    void IntersectTerrain(SceneCell* cell, SceneTerrain* terrain) override;
    void IntersectLight(SceneCell* cell, SceneLight* light) override;
    void IntersectEntity(SceneCell* cell, SceneEntity* entity) override;
    void Exit() override;
    void End() override;

private:
    enum : uint32
    {
        kMaxPending = 250,
    };
    void Intersect(SceneCell* cell, uint32 ref);
    void FlushPending();

    Scene* m_pScene;
    SceneLight* m_pLight;
    SceneDebugRecords m_records;
    uint32 m_pendingCell = 0;
    uint32 m_numPending = 0;
    uint32 m_pending[kMaxPending];
};
} // namespace kiv
