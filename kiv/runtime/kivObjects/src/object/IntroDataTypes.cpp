#include "kivObjects/IntroDataTypes.h"

#include "kivObjects/Instance.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/Object.h"

#include "kivAnim/TransformComponent.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
struct IntroDataTypeEntry
{
    uint32 m_type;
    IntroDataInit m_init;
};
IntroDataTypeEntry s_introDataTypes[IntroDataTypes::kMaxIntroDataTypes] = {
    {IntroDataTypes::kGenericObject, &GenericObject::SetModel}};
uint32 s_numIntroDataTypes = 1;
} // namespace

bool IntroDataTypes::Register(uint32 type, IntroDataInit init)
{
    KIV_ASSERT_MSG(s_numIntroDataTypes < kMaxIntroDataTypes, "m_NumIntroDataTypes < kMaxIntroDataTypes");
    if (s_numIntroDataTypes >= kMaxIntroDataTypes)
        return false;
    s_introDataTypes[s_numIntroDataTypes++] = IntroDataTypeEntry{type, init};
    return true;
}

uint32 IntroDataTypes::GetCount()
{
    return s_numIntroDataTypes;
}

void IntroDataTypes::Reset()
{
    s_numIntroDataTypes = 1;
}

void IntroDataTypes::InitIntroData(Instance* instance)
{
    const IntroComponent* ic = instance ? instance->GetIntroComponent() : nullptr;
    if (!ic || !ic->m_dataBlock)
        return;
    const uint32 type = objdata::Read<uint32>(ic->m_dataBlock, 0);
    for (uint32 i = 0; i < s_numIntroDataTypes; ++i)
    {
        if (s_introDataTypes[i].m_type == type)
        {
            if (s_introDataTypes[i].m_init)
                s_introDataTypes[i].m_init(instance, static_cast<const uint8*>(ic->m_dataBlock) + 4);
            return;
        }
    }
}

void GenericObject::SetModel(Instance* instance, const void* data)
{
    if (!instance || !data)
        return;
    const uint8 model = objdata::Read<uint8>(data, 8);
    if (model)
    {
        KIV_ASSERT_MSG(instance->object, "instance->object");
        const uint32 count = objdata::ModelCountOf(instance->object);
        MeshComponent* mesh = instance->GetMeshComponent();
        if (model < count && mesh)
            mesh->SetModel(model);
        else
            TracePrintf("Error: Specify model num %d on a instance(%s%d) with %d models.\n", int(model),
                        objdata::NameOf(instance->object), int(instance->objectSubID), int(count));
    }
    TransformComponent* tc = instance->GetTransformComponent();
    for (uint32 i = 0; tc && i < 2; ++i)
    {
        const float p = objdata::Read<float>(data, 4 * i);
        if (p != 0.0f)
        {
            tc->m_param[i] = int32(p);
            tc->m_paramFloat[i] = float(tc->m_param[i]);
        }
    }
}

} // namespace kiv
