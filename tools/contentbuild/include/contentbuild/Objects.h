#pragma once
// Object types: one source per object, written as one resource file of the
// object's name with the object section as its primary section, and the
// object list that names them all.
//
//   [object crate]              the object's name is the file's resource name
//   id 20                       object id, 1 .. 65535
//   family 3                    0 plain, 2 uber object, 3 component object
//   radius 0.75
//   flags 0 0                   the design data's two flag words
//   model 1 1                   a model of 1 bone and 1 segment (repeatable)
//   marker 0 0.5 0 1            a marker on model 0's first segment at (x y z)
//                               (repeatable; joints take their frames from them)
//   script Door                 (optional) the object's script class; the
//                               resource file holding it loads first
//
// then its components, each a block, in list order:
//
//   [drawable]        model 0, scene yes, static no
//   [health]          hitpoints, maximum, state <name> <fraction> [halt]
//   [damage]          type, amount (a fixed amount)
//   [flammable]       burn <min seconds> <max seconds> (a burn definition,
//                     repeatable), default <index>, bones yes
//   [physical]        rigid yes
//   [component Name]  a component given as zero bytes (bytes N) or words (words 1 2)
//   [uber]            an uber object: joint <type> <section|world> <section>
//                     (types: revolute 0, fixed 6, link 11 ...), creation <sections...>
//   [section name]    one uber section, with health/physical/drawable lines
//   [gamemode id]     the game-flow record's game modes (the "GlobalGameFlow"
//                     object): name/description <text key>, sequential yes,
//                     gameover <seconds>, map <unit> <name key> <description key>

#include "contentbuild/World.h"

namespace kiv
{
namespace contentbuild
{
struct ObjectInfo
{
    std::string m_name;
    uint32_t m_id = 0;
};

// Reads the object's name and id only (for the object list).
bool ReadObjectInfo(const SourceFile& file, ObjectInfo& out, std::string& error);
// The names and ids of every object source, in order (for the steps that
// name objects).
bool ReadObjectInfos(const std::vector<std::string>& sources, std::vector<ObjectInfo>& out, std::string& error);
// Compiles one object source into its resource file.
bool CompileObject(const SourceFile& file, const WorldInfo& world, Bytes& drm, ObjectInfo& info, std::string& error);

// The objects step: each source becomes "<data root>/<name>.drm".
bool BuildObjects(const std::string& outRoot, const WorldInfo& world, const std::vector<std::string>& sources,
                  std::string& error);
// The object list "objectlist.txt" (data root, where the object manager
// reads it) of every object source.
bool BuildObjectList(const std::string& outRoot, const std::vector<std::string>& sources, std::string& error);
} // namespace contentbuild
} // namespace kiv
