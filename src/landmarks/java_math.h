#pragma once

// Arithmetic that gives bit for bit what the JVM gives, so that the C++ and Java landmark
// adapters agree exactly.
//
// The JVM never fuses a multiply and an add, and a fused one rounds differently; compilers fuse
// them by default on processors that have the instruction (arm64 phones among them). Every file
// that includes this header is compiled without fusing from here on.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace velmora::landmarks {

// StrictMath.hypot (which Math.hypot is on the JVM): the classic split-precision algorithm with
// an error under one unit in the last place. The C library's hypot rounds differently in rare
// cases.
double javaHypot(double x, double y);

// Math.max and Math.min: NaN wins, and +0 is larger than -0.
double javaMax(double a, double b);
double javaMin(double a, double b);

}  // namespace velmora::landmarks
