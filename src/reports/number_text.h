// Numbers as the result files print them, without the cost of printf.
#pragma once

namespace tavisk::text {

// Writes `v` exactly as printf("%12.5g", v) does (in the C locale) at `out`
// and returns the end of what was written (no terminating zero): 12
// characters, since no value needs more.  std::to_chars with a precision is defined as printf's
// conversion, but does not go through printf's multiple-precision arithmetic
// and its locale and stream locking, which made the writing of the result
// files a large part of a run's time.
char* PutG12_5(char* out, double v);

} // namespace tavisk::text
