#pragma once
// Binding of cell-group blocks (CellData.h) before the scene reads them.
//
// BindCellGroupData checks the whole block first: every count, offset and
// index against the block's size, string terminations, the cooked BSPs (child
// indices in range, no node reached twice, leaf codes against the owner's
// children and sub-cells), the cell hierarchy (no cell its own ancestor), the
// sub-cell grid (at most 2^9 sub-cells), portal targets and cross-unit names,
// portal-link and stream-group slots (each has room for every cell that will
// write it), and the occluder limit. Only then does it turn the offsets into
// addresses, in place. A refused block gets one logged line naming the fault and
// is left exactly as it was.
//
// A block that is already bound at the same address is not converted again; one
// bound at another address (copied) is rebased. A block that a live cell group
// reads is refused.

#include "kivSys/Types.h"

namespace kiv
{
struct CellGroupData;

// `block` must be 4-byte aligned; `size` is the number of bytes that belong to
// it. Returns the bound cell-group record inside the block, or null on refusal.
// Marks the block in use; ReleaseCellGroupData clears the mark.
CellGroupData* BindCellGroupData(void* block, uint32 size);
// Called when the cell group that read the block is destroyed.
void ReleaseCellGroupData(CellGroupData* data);
// The trace channel of the scene module's refusals and reports.
uint32 GetSceneLogId();
} // namespace kiv
