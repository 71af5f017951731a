#pragma once
// The resource module's memory tag and the options of its DRM parser. The
// options are registered before main (and built on first use, so other static
// initialisers may read them).

#include "kivSys/Option.h"

namespace kiv
{
// The memory tag "kivResource/Resolve" (registered on first use).
uint32 GetResolveMemTag();

namespace ResourceOptions
{
// "kivResource/Resolve SuperSkip" ("SuperSkip", on): seek instead of read past
// large skippable resources in a DRM.
Option<bool>& SuperSkip();
// "kivResource/Emulated DRM loads" ("EmulatedDRMLoads", off): stall a DRM load
// as if the file had its projected size.
Option<bool>& EmulatedDRMLoads();
// "kivResource/Emulated reading speed" ("EmulatedReadSpeed", 4194304): bytes
// per second shown with the emulation; the stall itself uses 4 MiB/s.
Option<int>& EmulatedReadSpeed();
// The texture viewer's "Debug/Texture Viewer/..." options: the sides in
// pixels ("1 x 1" .. "1024 x 1024", "128 x 128" .. "4096 x 4096") and blending.
Option<int>& TextureViewerMinimumSize();
Option<int>& TextureViewerMaximumSize();
Option<bool>& TextureViewerAlphaBlended();
// "kivResource/Resolve Stats" (load records and their display) and
// "kivResource/Display totals" (the file system's totals under them).
Option<bool>& ResolveStats();
// "kivResource/Output binary object debug info": live edits are logged.
Option<bool>& OutputBinaryObjectLog();
Option<bool>& DisplayTotals();
} // namespace ResourceOptions
} // namespace kiv
