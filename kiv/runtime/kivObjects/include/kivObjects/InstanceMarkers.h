#pragma once
// The markers of an instance: frames on its model's segments that hierarchy
// links, anchors and joints hang things on. A marker is found by index (the
// current model's marker list), or by id (the model's markers, then the ones
// added at run time to the instance's collide component). World frames are
// the marker's local frame (rotation in Z, Y, X order, then its position)
// carried by its segment's matrix of the current pool. Main thread only.

#include "kivMath/Matrix.h"

class Instance;

namespace kiv
{
namespace InstanceMarkers
{
// Matrix `segment` of the instance's current pool; false without one.
bool GetSegmentMatrix(const Instance* instance, int32 segment, Matrix& out);
// The world frame of the current model's marker `index`; false without it.
bool FindMarkerByIndex(const Instance* instance, int32 index, Matrix& out);
// The world frame of the marker `id`; false (reported with `report`) without it.
bool FindMarker(const Instance* instance, int32 id, Matrix& out, bool report);
// The segment of a marker (by id, else by index) and its frame on it; -1
// without the marker.
int32 GetMarkerSegment(const Instance* instance, bool byId, int32 marker, Matrix& local);
// The number of markers of the current model.
uint32 GetMarkerCount(const Instance* instance);
// Adds a marker on `segment` at a local place; answers its id, 0 when none
// could be taken.
int32 AddMarker(Instance* instance, int32 segment, const Vector3& position, const Vector3& rotation);
// The frame of Euler rotation (Z, Y, X order) and translation.
Matrix MakeFrame(const Vector3& position, const Vector3& rotation);
} // namespace InstanceMarkers
} // namespace kiv
