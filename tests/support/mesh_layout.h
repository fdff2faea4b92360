#pragma once

#include <string>

namespace testsupport {

// Planarity of the 194-triangle face mesh over 100 completed points (200 floats, x then y).
// Orientation is judged against each row's winding: the table winds one row (169) against
// all the others, so in a flat layout that row's signed area has the other sign.
struct MeshLayoutReport {
  int positive = 0;          // rows whose signed area (x right, y down), times the row's winding, is positive
  int negative = 0;          // rows where that product is negative
  int degenerate = 0;        // rows flatter than the tolerance
  double minArea = 0.0;      // smallest |area| over all rows, px^2
  double minFaceArea = 0.0;  // smallest |area| over the face rows (those not touching 95..99)
  int overlaps = 0;          // pairs of rows whose interiors intersect
  double faceArea = 0.0;     // sum of |area| over the face rows
  double faceOutlineArea = 0.0;    // area inside the boundary of the face rows
  bool faceOutlineSimple = false;  // that boundary is one closed loop without self-crossings
  double totalArea = 0.0;          // sum of |area| over all rows
  double quadArea = 0.0;           // area of the quadrilateral 96, 97, 99, 98
  std::string problems;            // first few faults found, for failure messages

  // One orientation, nothing flat, nothing overlapping, the face rows tile their outline and
  // all rows the far quadrilateral.
  bool planar(double relativeAreaTolerance = 1e-9) const;
  std::string summary() const;
};

// A row is flat when twice its area is below flatness * (longest edge)^2.
MeshLayoutReport checkMeshLayout(const float* points, double flatness = 1e-6);

// Rows of a 100-point face mesh that `base` has the right way up and `drawn` turns over by more than
// the engine's fold guard lets pass: a corner beyond the line of the longest edge (as in base) by a
// quarter pixel in the face, a pixel in the rows that reach the far corners 96..99.
int rowsTurnedOver(const float* base, const float* drawn);

}  // namespace testsupport
