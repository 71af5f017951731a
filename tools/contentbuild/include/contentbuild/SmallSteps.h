#pragma once
// The small steps of the content build.
//
// Force feedback ("padshock/padshocklib.tfb" below the data root):
//   [effect hit_light]
//   loop no                        (optional) yes: loop from start to end
//   loop_range 0 0.5
//   channel linear 0 1             kind (linear, steps), bias, scale; then its
//   point 0 0.8                    points (time in seconds, value)
//
// The launcher's background ("launcher/background.bmp" below the data root)
// is the picture the bitmap writer draws; it has no source.

#include "contentbuild/World.h"

namespace kiv
{
namespace contentbuild
{
bool BuildPadShock(const std::string& outRoot, const std::vector<std::string>& sources, std::string& error);
bool BuildLauncher(const std::string& outRoot, std::string& error);
// The unit id list "unitlist.ids" (asset root) of the world's units.
bool BuildUnitList(const std::string& outRoot, const WorldInfo& world, std::string& error);
} // namespace contentbuild
} // namespace kiv
