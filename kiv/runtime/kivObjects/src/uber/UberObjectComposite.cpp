#include "kivObjects/UberObjectComposite.h"

#include "kivObjects/ComponentObjectSys.h"

void UberObjectComposite::RegisterFamily()
{
}

void kiv::ComponentObjectSys::UberInit(Instance* instance, const void* scriptData)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(scriptData);
}
