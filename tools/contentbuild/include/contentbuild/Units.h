#pragma once
// Stream units: one source per unit, written as the unit's resource file and
// one stream-layer file per layer; the world's lists come from all of them.
//
//   [unit a]                      the unit (its id is its place in the world)
//   far 1000                      far distance; fog <near> <far>; fog_colour r g b
//   checkpoint start              (optional) the intro the unit starts at
//   world_state crate barrel      (optional) objects the world state keeps out
//   blend b 60                    (optional, repeatable) blend distance to a unit
//
//   [portal b]                    a stream portal into unit b
//   signal 10                     this side's signal id
//   to_signal 20                  the far side's signal id
//   position 40 0 1               facing 1 0 0; quad: four corners (12 numbers)
//   load yes                      b loads with the level
//
//   [signal a_to_b]               a signal: its own id, its faces, and the
//   id 10                         portal it is (optional); a signal face is a
//   portal b                      triangle of the unit's signal geometry
//   face 40 -3 0  40 3 0  40 3 3
//   ignore_unloaded yes           (optional) ignored while its unit is not loaded
//
//   [terraingroup ground]         id <level id>, position x y z
//   [layer props]                 active yes, preload no, ram <bytes>
//   [intro crate_1]               object <name>, id <unique id>, position,
//                                 rotation, layer <name>, radius <distance>
//   [lightgroup lamps]            enabled yes, intensity 1, range 1
//   [light lamp_1]                position, type 0, range, intensity,
//                                 colour r g b, group <light group>
//   [cell yard]                   a scene cell: id (1-65535, unique in the
//   id 101                        unit), its box (centre, half sizes), a
//   centre 20 0 5                 sub-cell grid (bits per axis, 0-3);
//   half 20 10 5                  portal <cell | unit::cell> <axis> <at> <c1>
//   grid 1 1 0                    <c2> <half> <+|->: a square portal across
//   portal unit_b::hall x 40 0 1.5 2 +   the axis; occluder <id> <name> <axis>
//   occluder 900 wall x 30 -5 5 0 3      <at> <lo1> <hi1> <lo2> <hi2>. The
//                                 unit's BSP is cooked over the cells' boxes;
//                                 without cells the unit has one cell of its name.
//
// The unit list "objlist.dat" (data root; entry 0 unnamed), the signal, intro
// and terrain-group id lists ("signal.ids", "introlst.ids" in the asset root,
// "terraingroup.ids" in the data root) name every signal, intro and terrain
// group of the world; their ids are unique across it.

#include "contentbuild/World.h"

namespace kiv
{
namespace contentbuild
{
enum : uint32_t
{
    // Resource ids of the generic sections of units and their stream layers.
    kUnitSectionId = 0x00C00000,      // + unit id
    kLayerSectionId = 0x00C10000,     // + unit id * 256 + layer index
};

// The units step: `objects` name the object sources (for intro object ids),
// `units` the unit sources; writes every unit's files and the world's lists,
// and a list of the loose files it wrote to `manifest` (an absolute path, or
// one below the root).
bool BuildUnits(const std::string& outRoot, const WorldInfo& world, const std::vector<std::string>& objects,
                const std::vector<std::string>& units, const std::string& manifest, std::string& error);
} // namespace contentbuild
} // namespace kiv
