#include "kivResource/AnimationGlobalInfo.h"

namespace kiv
{
namespace
{
AnimationGlobalInfo* s_info;
} // namespace

AnimationGlobalInfo* AnimationGlobalInfo::Get()
{
    return s_info;
}

AnimationGlobalInfo* AnimationGlobalInfo::GetLoaded()
{
    return s_info && s_info->IsLoaded() ? s_info : nullptr;
}

void AnimationGlobalInfo::SetInstance(AnimationGlobalInfo* info)
{
    s_info = info;
}
} // namespace kiv
