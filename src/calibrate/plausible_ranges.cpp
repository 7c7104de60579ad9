#include "calibrate/plausible_ranges.h"

#include <cmath>

namespace tavisk::calibrate {

double GobModulusEstimateMPa(double rockStrengthMPa, double bulking)
{
    return 10.39 * std::pow(rockStrengthMPa, 1.042) / std::pow(bulking, 7.7);
}

double RockStrengthForGobModulusMPa(double modulusMPa, double bulking)
{
    return std::pow(modulusMPa * std::pow(bulking, 7.7) / 10.39, 1 / 1.042);
}

Range LaminationRangeFeet(double modulusRatio, double seamHeightFeet)
{
    const double scale = (kReferenceModulusRatio / modulusRatio) * (kReferenceSeamFeet / seamHeightFeet);
    return {kLaminationFeet.low * scale, kLaminationFeet.high * scale};
}

} // namespace tavisk::calibrate
