#include "kivObjects/InstanceMarkers.h"

#include "kivObjects/Instance.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/Object.h"

#include "kivAnim/TransformComponent.h"
#include "kivCollide/CollideComponent.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
const uint8* CurrentModel(const Instance* instance)
{
    const MeshComponent* mesh = instance->GetMeshComponent();
    return objdata::ModelOf(instance->object, mesh ? mesh->GetCurrentModel() : 0);
}

const uint8* MarkerRecord(const uint8* model, uint32 index)
{
    const uint32 n = model ? objdata::Read<uint32>(model, objdata::kModelMarkerCount) : 0;
    const uint8* list = model ? objdata::ReadPtr(model, objdata::kModelMarkers) : nullptr;
    return list && n <= objdata::kMaxMarkers && index < n ? list + objdata::kMarkerBytes * index : nullptr;
}

bool WorldFrame(const Instance* instance, int32 segment, const Vector3& position, const Vector3& rotation, Matrix& out)
{
    Matrix seg;
    if (!InstanceMarkers::GetSegmentMatrix(instance, segment, seg))
        return false;
    MatrixMultiply(out, seg, InstanceMarkers::MakeFrame(position, rotation));
    return true;
}
} // namespace

Matrix InstanceMarkers::MakeFrame(const Vector3& position, const Vector3& rotation)
{
    Matrix m;
    m.BuildRotationZYX(rotation);
    m.SetTranslation(position);
    return m;
}

bool InstanceMarkers::GetSegmentMatrix(const Instance* instance, int32 segment, Matrix& out)
{
    const TransformComponent* tc = instance ? instance->GetTransformComponent() : nullptr;
    if (!tc || !tc->HasMatrices() || segment < 0 || uint32(segment) >= tc->GetMatrixCount())
        return false;
    out = tc->GetCurrentPool()[segment];
    return true;
}

uint32 InstanceMarkers::GetMarkerCount(const Instance* instance)
{
    const uint8* model = instance ? CurrentModel(instance) : nullptr;
    const uint32 n = model ? objdata::Read<uint32>(model, objdata::kModelMarkerCount) : 0;
    return model && objdata::ReadPtr(model, objdata::kModelMarkers) && n <= objdata::kMaxMarkers ? n : 0;
}

bool InstanceMarkers::FindMarkerByIndex(const Instance* instance, int32 index, Matrix& out)
{
    const uint8* m = instance && index >= 0 ? MarkerRecord(CurrentModel(instance), uint32(index)) : nullptr;
    if (!m)
        return false;
    return WorldFrame(instance, objdata::Read<int32>(m, objdata::kMarkerSegment),
                      objdata::Read<Vector3>(m, objdata::kMarkerPosition),
                      objdata::Read<Vector3>(m, objdata::kMarkerRotation), out);
}

bool InstanceMarkers::FindMarker(const Instance* instance, int32 id, Matrix& out, bool report)
{
    if (instance)
    {
        const uint8* model = CurrentModel(instance);
        const uint32 n = GetMarkerCount(instance);
        for (uint32 i = 0; i < n; ++i)
        {
            const uint8* m = MarkerRecord(model, i);
            if (objdata::Read<int32>(m, objdata::kMarkerId) == id)
                return WorldFrame(instance, objdata::Read<int32>(m, objdata::kMarkerSegment),
                                  objdata::Read<Vector3>(m, objdata::kMarkerPosition),
                                  objdata::Read<Vector3>(m, objdata::kMarkerRotation), out);
        }
        const CollideComponent* cc = instance->GetCollideComponent();
        if (const CollideMarker* added = cc ? cc->FindMarker(id) : nullptr)
            return WorldFrame(instance, added->m_segment, added->m_position, added->m_rotation, out);
    }
    if (report)
        TraceLogPrintf(g_defaultLog.GetIndex(), "Can't find marker %d on instance %s\n", int(id),
                       instance ? instance->GetName() : "");
    return false;
}

int32 InstanceMarkers::GetMarkerSegment(const Instance* instance, bool byId, int32 marker, Matrix& local)
{
    if (!instance)
        return -1;
    const uint8* model = CurrentModel(instance);
    const uint8* m = nullptr;
    if (!byId)
        m = marker >= 0 ? MarkerRecord(model, uint32(marker)) : nullptr;
    else
    {
        const uint32 n = GetMarkerCount(instance);
        for (uint32 i = 0; i < n && !m; ++i)
            if (objdata::Read<int32>(MarkerRecord(model, i), objdata::kMarkerId) == marker)
                m = MarkerRecord(model, i);
        if (!m)
        {
            const CollideComponent* cc = instance->GetCollideComponent();
            if (const CollideMarker* added = cc ? cc->FindMarker(marker) : nullptr)
            {
                local = MakeFrame(added->m_position, added->m_rotation);
                return added->m_segment;
            }
        }
    }
    if (!m)
        return -1;
    local = MakeFrame(objdata::Read<Vector3>(m, objdata::kMarkerPosition),
                      objdata::Read<Vector3>(m, objdata::kMarkerRotation));
    return objdata::Read<int32>(m, objdata::kMarkerSegment);
}

int32 InstanceMarkers::AddMarker(Instance* instance, int32 segment, const Vector3& position, const Vector3& rotation)
{
    CollideComponent* cc = instance ? instance->GetCollideComponent() : nullptr;
    return cc ? cc->AddMarker(segment, position, rotation) : 0;
}
} // namespace kiv
