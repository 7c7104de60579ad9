// How much memory a grid needs and whether this computer can give it.
//
// A size that comes from a file (the grid of an input file, the header of a
// result file) is checked here before anything is allocated: the product of
// its counts is taken without overflow, and compared with the memory the
// process can hope to get.  On Linux an allocation far beyond that either
// fails outright or succeeds lazily and gets the process killed later, so
// the check is what turns an impossible model into a clear message.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace tavisk {

// The product of the factors, or UINT64_MAX when it would overflow.
std::uint64_t SaturatingProduct(std::initializer_list<std::uint64_t> factors);
// a + b, or UINT64_MAX when it would overflow.
std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b);

// The memory this process may use at most: the computer's memory and swap,
// and no more than the process's address-space limit (ulimit -v).
std::uint64_t MemoryLimitBytes();

// "1.5 GB", "800 MB", "12 kB", "512 bytes"; "more than 18 EB" for UINT64_MAX.
std::string ByteText(std::uint64_t bytes);

// "" when `bytes` fit within MemoryLimitBytes(), otherwise the sentence
// "<what> need(s) <bytes>, more than the <limit> of memory this computer can
// give".
std::string MemoryShortfall(const std::string& what, std::uint64_t bytes);

} // namespace tavisk
