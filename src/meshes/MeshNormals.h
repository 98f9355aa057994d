// Vertex normals for a mesh whose file gives none.
//
// Faces that meet at an angle of at most the crease angle belong to one curved surface and share
// a smooth normal at their common corners (the faces' normals summed, each weighted by the angle
// it spans at the corner); where faces meet at a sharper angle each keeps its own normal there,
// so a box made of eight shared corners shows six flat faces and a cylinder a smooth side
// between flat caps. Corners count as
// shared when their positions are equal, also where the file splits them for other reasons
// (texture seams). A corner whose faces need different normals is given one copy of the vertex
// per normal, with every other attribute copied.
#pragma once

#include <tovaro/meshes/MeshData.h>

namespace tovaro {

// Fills g.normals (as long as g.positions afterwards), adding vertices where corners split. An
// angle of 180 smooths across every shared corner; 0 makes every face flat.
void MakeCreaseNormals(TMeshGroup& g, float creaseAngleDegrees);

}  // namespace tovaro
