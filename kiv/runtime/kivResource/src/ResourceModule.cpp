#include "kivResource/ResourceModule.h"

#include "kivSys/Alloc.h"

namespace kiv
{
uint32 GetResolveMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/Resolve");
    return s_tag;
}

namespace ResourceOptions
{
Option<bool>& SuperSkip()
{
    static Option<bool> s_option("kivResource/Resolve SuperSkip", true);
    static const bool s_init = [] {
        s_option.AddName("SuperSkip");
        s_option.SetHelp("Seek instead of read past large skippable resources in a DRM");
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<bool>& EmulatedDRMLoads()
{
    static Option<bool> s_option("kivResource/Emulated DRM loads", false);
    static const bool s_init = [] {
        s_option.AddName("EmulatedDRMLoads");
        s_option.SetHelp("Emulate the streaming time of fully arted load speed");
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<int>& EmulatedReadSpeed()
{
    static Option<int> s_option("kivResource/Emulated reading speed", 4194304);
    static const bool s_init = [] {
        s_option.AddName("EmulatedReadSpeed");
        s_option.SetHelp("Read speed used when emulating streaming time (bytes/second)");
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

namespace
{
// Registered before main, as every module's options are.
const bool s_registered = (SuperSkip(), EmulatedDRMLoads(), EmulatedReadSpeed(), true);
} // namespace
} // namespace ResourceOptions
} // namespace kiv
