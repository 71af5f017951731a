#pragma once
// The world's answers to the shell's benchmark (kiv::IBenchmarkServices): the
// scene's stream layer is switched on in the unit that has it as soon as that
// unit is in (the benchmark selects it before its unit loads) and off again
// when the benchmark clears it; a scene after the first comes through the game
// loop's level change. Menus, player records and the figure display keep the
// shell's do-nothing answers until those systems exist. Main thread only.

namespace GameBenchmarkServices
{
void Install();
void Remove();
// Once per main-loop pass: switches a selected layer on once its unit is in.
void Update();
} // namespace GameBenchmarkServices
