#include "kivObjects/InstanceAnimation.h"

namespace kiv
{
namespace
{
IInstanceAnimation s_defaultAnimation;
IInstanceAnimation* s_animation = &s_defaultAnimation;
} // namespace

IInstanceAnimation* IInstanceAnimation::Get()
{
    return s_animation;
}

void IInstanceAnimation::Set(IInstanceAnimation* animation)
{
    s_animation = animation ? animation : &s_defaultAnimation;
}
} // namespace kiv
