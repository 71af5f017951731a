#pragma once
// Sample levels for the scene: cell-group descriptions built with the cell-group
// writer, shared by the scene's tests and benchmarks.

#include "contentwriter/CellGroupWriter.h"

namespace kiv
{
namespace content
{
struct CorridorLevelDesc
{
    std::string unitName = "corridor";
    uint32_t numCells = 6;
    float cellLength = 20.0f;     // along x; cell i spans [i * length, (i + 1) * length]
    float halfWidth = 5.0f;       // along y and z
    float portalHalfSize = 3.0f;
    uint8_t gridBitsX = 2;        // sub-cells along x
    uint16_t firstId = 100;
    bool linkPortals = true;      // one portal link per opening (link i joins cells i and i + 1)
};

// Cells in a row along +x, each joined to the next by a square portal pair.
CellGroupDesc MakeCorridorLevel(const CorridorLevelDesc& desc);

// A rows x cols grid of cells in the x-y plane, each joined to its four
// neighbours by portals; cell (r, c) is index r * cols + c.
struct GridLevelDesc
{
    std::string unitName = "grid";
    uint32_t rows = 4;
    uint32_t cols = 4;
    float cellSize = 20.0f;
    float height = 10.0f;
    float portalHalfSize = 3.0f;
    uint8_t gridBits = 2;         // sub-cells along x and along y
    uint16_t firstId = 1000;
};
CellGroupDesc MakeGridLevel(const GridLevelDesc& desc);

// A plane occluder (one face) in the plane of `axis` at `at`, covering the
// rectangle [lo1, hi1] x [lo2, hi2] of the other two axes.
OccluderDesc MakeAxisOccluder(uint16_t id, const std::string& name, int axis, float at, float lo1, float hi1,
                              float lo2, float hi2);
} // namespace content
} // namespace kiv
