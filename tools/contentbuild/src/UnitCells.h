#pragma once
// The scene cells of a unit source: its [cell] blocks (see Units.h) become the
// unit's cell group, with a BSP cooked over the cells' boxes.

#include "contentbuild/SourceFile.h"
#include "contentwriter/CellGroupWriter.h"

namespace kiv
{
namespace contentbuild
{
// Reads the [cell] blocks of `file` into `out` (unit `unitName`); errors go to
// `r`. No [cell] blocks leave `out` empty (the unit writer's default cell).
void ReadUnitCells(const SourceFile& file, SourceReader& r, const std::string& unitName, content::CellGroupDesc& out);
} // namespace contentbuild
} // namespace kiv
