#include "kivObjects/UberObjectComposite.h"

#include "kivObjects/ComponentObjectSys.h"

void UberObjectComposite::RegisterFamily()
{
}

UberObjectComposite* UberObjectComposite::GetComposite(Instance* instance)
{
    KIV_UNUSED(instance);
    return nullptr;
}

Instance* UberObjectComposite::GetPart(kiv::int32 index) const
{
    KIV_UNUSED(index);
    return nullptr;
}

void kiv::ComponentObjectSys::UberInit(Instance* instance, const void* scriptData)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(scriptData);
}
