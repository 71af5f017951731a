#include "kivSys/DebugColors.h"

namespace kiv
{
// Defined in this order once for the whole program.
const DebugColor g_debugRed = {1.0f, 0.0f, 0.0f, 1.0f};
const DebugColor g_debugGreen = {0.0f, 1.0f, 0.0f, 1.0f};
const DebugColor g_debugBlue = {0.0f, 0.0f, 1.0f, 1.0f};
const DebugColor g_debugCyan = {0.0f, 1.0f, 1.0f, 1.0f};
const DebugColor g_debugMagenta = {1.0f, 0.0f, 1.0f, 1.0f};
const DebugColor g_debugYellow = {1.0f, 1.0f, 0.0f, 1.0f};
const DebugColor g_debugViolet = {0.5f, 0.0f, 1.0f, 1.0f};
const DebugColor g_debugOrange = {1.0f, 0.5f, 0.0f, 1.0f};
const DebugColor g_debugBrown = {0.5f, 0.25f, 0.0f, 1.0f};
const DebugColor g_debugDarkMagenta = {0.4f, 0.0f, 0.4f, 1.0f};
const DebugColor g_debugDarkRed = {0.4f, 0.0f, 0.0f, 1.0f};
const DebugColor g_debugDarkBlue = {0.0f, 0.0f, 0.4f, 1.0f};
const DebugColor g_debugDarkGreen = {0.0f, 0.4f, 0.0f, 1.0f};
const DebugColor g_debugDarkYellow = {0.4f, 0.4f, 0.0f, 1.0f};
const DebugColor g_debugLightMagenta = {1.0f, 0.4f, 1.0f, 1.0f};
const DebugColor g_debugLightRed = {1.0f, 0.4f, 0.4f, 1.0f};
const DebugColor g_debugLightBlue = {0.4f, 0.4f, 1.0f, 1.0f};
const DebugColor g_debugLightGreen = {0.4f, 1.0f, 0.4f, 1.0f};
const DebugColor g_debugLightYellow = {1.0f, 1.0f, 0.4f, 1.0f};
const DebugColor g_debugLightGrey = {0.75f, 0.75f, 0.75f, 1.0f};
const DebugColor g_debugGrey = {0.5f, 0.5f, 0.5f, 1.0f};
const DebugColor g_debugDarkGrey = {0.25f, 0.25f, 0.25f, 1.0f};
const DebugColor g_debugHalfWhite = {1.0f, 1.0f, 1.0f, 0.5f};
const DebugColor g_debugFaintGreen = {0.0f, 0.14f, 0.0f, 0.2f};
} // namespace kiv
