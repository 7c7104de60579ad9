// Coordinates as the builder's messages and summaries and the design
// outputs print them: in full, never in exponent form; grouped by thousands
// for people, plain digits for CSV files.
#include "core/number_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(NumberFormat, CoordinatesInFullDigits)
{
    const struct {
        double value;
        const char* text; // grouped
        const char* csv;  // plain
    } cases[] = {
        {1851237.5, "1 851 237.5", "1851237.5"},
        {500100, "500 100", "500100"},
        {4e6, "4 000 000", "4000000"},
        {-1851237.25, "-1 851 237.25", "-1851237.25"},
        {12345.6789, "12 345.679", "12345.679"},
        {1234, "1234", "1234"},        // four digits stay together
        {44.8125, "44.812", "44.812"}, // three decimals at most (rounded to even)
        {0.5, "0.5", "0.5"},
        {-0.0001, "0", "0"},           // no "-0"
        {1e15, "1 000 000 000 000 000", "1000000000000000"},
        {NAN, "nan", "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        EXPECT_EQ(tavisk::CoordText(c.value), c.text);
        EXPECT_EQ(tavisk::CoordCsv(c.value), c.csv);
    }
}

} // namespace
