#include "kivObjects/UserDataComponent.h"

namespace kiv
{
void UserDataComponent::SetExtraData(InstanceUserData* block)
{
    m_extraData = block;
}
} // namespace kiv
