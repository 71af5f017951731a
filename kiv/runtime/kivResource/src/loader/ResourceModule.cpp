#include "kivResource/ResourceModule.h"

#include "kivResource/DadezSectionLoader.h"
#include "kivResource/Resolve.h"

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
namespace
{
bool AcceptAnyChange(Option<bool>*, bool*)
{
    return true;
}
} // namespace

Option<bool>& SuperSkip()
{
    static Option<bool> s_option("kivResource/Resolve SuperSkip", true);
    static const bool s_init = [] {
        s_option.AddName("SuperSkip");
        s_option.SetHelp("Seek instead of read past large skippable resources in a DRM");
        s_option.SetOverrideValue(true);
        s_option.SetOnPreModify(&AcceptAnyChange);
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
        s_option.SetFlags(2);
        s_option.SetOverrideValue(true);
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
        s_option.SetFlags(2);
        s_option.SetLimits(OptionLimits<int>(1, 1073741824, 1024));
        s_option.SetOnPreModify(&CheckIntOptionLimits);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

namespace
{
// Switches read by tools and displays that are not part of this module; they
// are registered here so that command lines and argument files naming them
// keep working.
struct BoolDesc
{
    const char* path;
    bool value;
    const char* name;
    const char* help;
    uint32 flags;
    bool hasOverride;
};
const BoolDesc kBools[] = {
    {"kivResource/Output binary object debug info", false, "outputBinaryObjectLog",
     "Turns the binary object output on/off", 2, false},
    {"kivResource/Resolve Stats", false, "ResolveStats", "Display All Resolve System Stats", 2, true},
    {"kivResource/Dadez/Display Dadez section loading stats", false, "ShowResolveDadezStats", nullptr, 2, false},
    {"kivResource/Dadez/Enable Resource Reuse when batching", true, "DadezResourceReuse", nullptr, 2, false},
    {"kivResource/Scale loading bars", false, "ScaleLoadingBars", "Scale loading bars to file size", 2, true},
    {"kivResource/Display totals", true, "DisplayTotals", "Show the filesystem statistic totals", 2, true},
    {"Debug/Texture Viewer/Display Alphablended", false, nullptr, nullptr, 0, false},
};
const uint32 kNumBools = sizeof(kBools) / sizeof(kBools[0]);

template <uint32 I>
Option<bool>& Bool()
{
    static Option<bool> s_option(kBools[I].path, kBools[I].value);
    static const bool s_init = [] {
        const BoolDesc& d = kBools[I];
        if (d.name)
            s_option.AddName(d.name);
        if (d.help)
            s_option.SetHelp(d.help);
        if (d.flags)
            s_option.SetFlags(d.flags);
        if (d.hasOverride)
            s_option.SetOverrideValue(true);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

bool MakeBools()
{
    static_assert(kNumBools == 7, "one Bool<I>() per entry");
    Bool<0>(), Bool<1>(), Bool<2>(), Bool<3>(), Bool<4>(), Bool<5>(), Bool<6>();
    return true;
}

const OptionValueName<int> kMinDisplaySizes[] = {
    {1, "1 x 1"},         {2, "2 x 2"},         {4, "4 x 4"},     {8, "8 x 8"},
    {16, "16 x 16"},      {32, "32 x 32"},      {64, "64 x 64"},  {128, "128 x 128"},
    {256, "256 x 256"},   {512, "512 x 512"},   {1024, "1024 x 1024"},
};
const OptionValueName<int> kMaxDisplaySizes[] = {
    {128, "128 x 128"},     {256, "256 x 256"},     {512, "512 x 512"},
    {1024, "1024 x 1024"},  {2048, "2048 x 2048"},  {4096, "4096 x 4096"},
};

Option<int>& MinDisplaySize()
{
    static Option<int> s_option("Debug/Texture Viewer/Minimum Display Size", 1);
    static const bool s_init = [] {
        s_option.SetLimits(OptionLimits<int>(kMinDisplaySizes, int32(sizeof(kMinDisplaySizes) / sizeof(kMinDisplaySizes[0]))));
        s_option.SetOnPreModify(&CheckIntOptionLimits);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<int>& MaxDisplaySize()
{
    static Option<int> s_option("Debug/Texture Viewer/Maximum Display Size", 4096);
    static const bool s_init = [] {
        s_option.SetLimits(OptionLimits<int>(kMaxDisplaySizes, int32(sizeof(kMaxDisplaySizes) / sizeof(kMaxDisplaySizes[0]))));
        s_option.SetOnPreModify(&CheckIntOptionLimits);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

void DumpDRMsCommand(CommandOption*)
{
    Resolve::DumpDRMs();
}
void CheckRefCountsCommand(CommandOption*)
{
    DadezSectionLoader::CheckRefCounts();
}
void DumpSectionsCommand(CommandOption*)
{
    DadezSectionLoader::DumpSections();
}

CommandOption& DumpDRMsOption()
{
    static CommandOption s_option("kivResource/Dadez/Dump DRM sections", &DumpDRMsCommand);
    return s_option;
}
CommandOption& CheckRefCountsOption()
{
    static CommandOption s_option("kivResource/Dadez/Check section refcounts", &CheckRefCountsCommand);
    return s_option;
}
CommandOption& DumpSectionsOption()
{
    static CommandOption s_option("kivResource/Dadez/Dump Dadez sections", &DumpSectionsCommand);
    return s_option;
}

// Registered before main, as every module's options are.
const bool s_moduleOptionsRegistered = (SuperSkip(), EmulatedDRMLoads(), EmulatedReadSpeed(), MakeBools(), MinDisplaySize(),
                           MaxDisplaySize(), DumpDRMsOption(), CheckRefCountsOption(), DumpSectionsOption(), true);
} // namespace

Option<int>& TextureViewerMinimumSize()
{
    return MinDisplaySize();
}

Option<int>& TextureViewerMaximumSize()
{
    return MaxDisplaySize();
}

Option<bool>& TextureViewerAlphaBlended()
{
    return Bool<6>();
}

Option<bool>& OutputBinaryObjectLog()
{
    return Bool<0>();
}

Option<bool>& ResolveStats()
{
    return Bool<1>();
}

Option<bool>& DisplayTotals()
{
    return Bool<5>();
}
} // namespace ResourceOptions
} // namespace kiv
