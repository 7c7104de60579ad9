// PutG12_5 must write what printf("%12.5g") writes, for every double.
#include "reports/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Printf(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%12.5g", v);
    return buf;
}

std::string Put(double v)
{
    char buf[64];
    return std::string(buf, tavisk::text::PutG12_5(buf, v));
}

TEST(PutG12_5, EdgeValuesAsPrintf)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {0.0, -0.0, 1.0, -1.0, 0.1, 2.5e6, -32856.0, 0.0024368, 1e-4, 9.99995e-5, 0.000099999,
                            99999.0, 99999.5, 100000.0, 123456.0, 1.23455, 1.23465, 9.99995, -9.99995, 1e-300,
                            5e-324, -2.2250738585072014e-308, 1.7976931348623157e308, inf, -inf,
                            std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    for (double v : cases) EXPECT_EQ(Put(v), Printf(v)) << v;
}

// Random bit patterns (every exponent, subnormals, NaNs) and values on and
// next to the rounding boundaries of five significant digits.
TEST(PutG12_5, RandomValuesAsPrintf)
{
    std::mt19937_64 rng(20261215);
    int differing = 0;
    for (int i = 0; i < 300000; ++i) {
        double v;
        if (i % 2 == 0) {
            const std::uint64_t bits = rng();
            std::memcpy(&v, &bits, sizeof v);
        } else {
            const double half = (static_cast<double>(rng() % 200000) + 0.5) * std::pow(10.0, int(rng() % 30) - 20);
            v = (i % 4 == 1) ? half : std::nextafter(half, (rng() & 1) ? 1e300 : -1e300);
            if (rng() & 1) v = -v;
        }
        if (Put(v) != Printf(v) && differing++ < 5) ADD_FAILURE() << Printf(v) << " written as " << Put(v);
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
