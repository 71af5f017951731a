#pragma once
// Script packages: one source per package, written as "<source name>.drm"
// (one script section per type), and the symbol table "symbol.ids" that gives
// every name the id the packages store. A package named by a word is built
// from the file of that name; the native classes' packages, named by a path
// ("code/game/script/game/game"), are declared in the file whose types derive
// from them (a type and its bases are built together).
//
//   [type FrameCounter]
//   package Sample               the package (the file's name, or a path)
//   id 0xD00001                  resource id of the type's script section
//   base Counter                 (optional) a type of the same file
//   concrete                     (optional) a value type: no objects are made
//   member frames int [default]  kinds: bool int float symbol byte, or
//                                script <Type>
//   prototype Tick [event|sequence]
//   argument Tick count int      an argument of a prototype declared before
//                                (one 32-bit cell each, in order)
//   returns Tick bool            its result
//   state Open [body]            a state and the function run in it
//   default Body                 the function run in the default state
//   function Tick [state] <<     byte code in the assembler's syntax
//       NOP 1
//       RET
//   >>
//   native Speak                 a native body bound at link time
#include "contentbuild/ContentLayout.h"
#include "contentbuild/SourceFile.h"

#include <map>

namespace kiv
{
namespace content
{
struct ScriptTypeDesc;
}

namespace contentbuild
{
// Reads every [type] block of a package source.
bool ReadScriptTypes(const SourceFile& file, std::vector<content::ScriptTypeDesc>& types, std::string& error);
// The script classes of `sources`: type name -> {resource id, source name}.
bool ReadScriptIndex(const std::vector<std::string>& sources,
                     std::map<std::string, std::pair<uint32_t, std::string>>& out, std::string& error);
// The scripts step: each of `sources` writes "<data root>/<source name>.drm";
// all together write "<asset root>/symbol.ids".
bool BuildScripts(const std::string& outRoot, const std::vector<std::string>& sources, std::string& error);
} // namespace contentbuild
} // namespace kiv
