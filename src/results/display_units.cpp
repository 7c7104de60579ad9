#include "results/display_units.h"

DisplayUnit CoordinateUnit(int unitSystem)
{
    switch (unitSystem) {
    case 0: return {"in", 1.0};
    case 1: return {"ft", 1.0 / 12.0};
    case 2:
    case 3: return {"m", 1.0};
    default: return {"", 1.0};
    }
}

DisplayUnit ReadableUnit(const std::string& fileUnit, double largestMagnitude)
{
    // Values of a million and more read as 1.2e+06 on a colour bar; a prefix
    // keeps three or four digits in front of the point.
    struct Prefixed {
        const char* unit;
        const char* kilo;
        const char* mega;
    };
    static const Prefixed kPrefixed[] = {{"Pa", "kPa", "MPa"}, {"Joules", "kJ", "MJ"}};
    for (const Prefixed& p : kPrefixed) {
        if (fileUnit != p.unit) continue;
        if (largestMagnitude >= 1e5) return {p.mega, 1e-6};
        if (largestMagnitude >= 1e3) return {p.kilo, 1e-3};
        return {fileUnit, 1.0};
    }
    return {fileUnit, 1.0};
}
