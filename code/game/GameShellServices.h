#pragma once
// The game's answers to the shell's per-frame calls (kiv::IShellFrameServices):
// the shell's frame runs sound, triggers and script input through them, in its
// own order. Subsystems the game does not have yet (multiplexed streams,
// resident cinematics, online services, menus) keep the shell's do-nothing
// answers. Registered by the game's start-up, removed by its shut-down.

namespace GameShellServices
{
void Install();
void Remove();
} // namespace GameShellServices
