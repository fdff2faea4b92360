#pragma once

// Arithmetic that gives bit for bit what the JVM gives, so that the C++ and Java landmark
// adapters agree exactly.

namespace velmora::landmarks {

// StrictMath.hypot (which Math.hypot is on the JVM): the classic split-precision algorithm with
// an error under one unit in the last place. The C library's hypot rounds differently in rare
// cases.
double javaHypot(double x, double y);

// Math.max and Math.min: NaN wins, and +0 is larger than -0.
double javaMax(double a, double b);
double javaMin(double a, double b);

}  // namespace velmora::landmarks
