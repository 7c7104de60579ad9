/*
 * Byte counts stick at the largest 64-bit value instead of wrapping round to a small one that
 * would seem to fit. The shortfall check asks the system for its limit on each call and builds its
 * sentence only when the size exceeds it.
 */
#include "core/memory_budget.h"

#include <cstdio>
#include <limits>
#include <sys/resource.h>
#include <sys/sysinfo.h>

namespace tavisk {

namespace {
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
}

std::uint64_t SaturatingProduct(std::initializer_list<std::uint64_t> factors)
{
    std::uint64_t product = 1;
    for (std::uint64_t f : factors) {
        // A zero factor gives 0 even after the product has saturated, and keeps the division below
        // defined.
        if (f == 0) return 0;
        if (product > kMax / f) product = kMax;
        else product *= f;
    }
    return product;
}

std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }

std::uint64_t MemoryLimitBytes()
{
    // If both queries fail, the limit stays at the maximum and no size is refused.
    std::uint64_t limit = kMax;
    struct sysinfo info {};
    if (sysinfo(&info) == 0)
        limit = SaturatingProduct({SaturatingSum(info.totalram, info.totalswap), info.mem_unit});
    struct rlimit as {};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY && as.rlim_cur < limit) limit = as.rlim_cur;
    return limit;
}

std::string ByteText(std::uint64_t bytes)
{
    if (bytes == kMax) return "more than 18 EB";
    static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    int u = 0;
    // Steps are decimal: 1,500,000,000 is divided three times and prints as "1.5 GB". The bound on
    // u keeps the index within units.
    while (value >= 1000.0 && u < 6) {
        value /= 1000.0;
        ++u;
    }
    char text[64];
    if (u == 0) std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[u]);
    return text;
}

std::string MemoryShortfall(const std::string& what, std::uint64_t bytes)
{
    const std::uint64_t limit = MemoryLimitBytes();
    if (bytes <= limit) return {};
    return what + " need " + ByteText(bytes) + ", more than the " + ByteText(limit) +
           " of memory this computer can give";
}

} // namespace tavisk
