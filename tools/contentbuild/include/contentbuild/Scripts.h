#pragma once
// Script packages: one source per package, written as "<package>.drm" (one
// script section per type), and the symbol table "symbol.ids" that gives
// every name the id the packages store.
//
//   [type FrameCounter]
//   package Sample               the package (and resource file) name
//   id 0xD00001                  resource id of the type's script section
//   base Counter                 (optional) a type of the same build
//   concrete                     (optional) objects of the type can be made
//   member frames int [default]  kinds: bool int float symbol byte, or
//                                script <Type>
//   prototype Tick [event|sequence]
//   state Open [body]            a state and the function run in it
//   default Body                 the function run in the default state
//   function Tick [state] <<     byte code in the assembler's syntax
//       NOP 1
//       RET
//   >>
//   native Speak                 a native body bound at link time

#include "contentbuild/ContentLayout.h"
#include "contentbuild/SourceFile.h"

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
// The scripts step: `sources` are package sources; each writes
// "<data root>/<package>.drm"; all together write "<asset root>/symbol.ids".
bool BuildScripts(const std::string& outRoot, const std::vector<std::string>& sources, std::string& error);
} // namespace contentbuild
} // namespace kiv
