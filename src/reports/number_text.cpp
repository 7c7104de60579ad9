#include "reports/number_text.h"

#include <charconv>
#include <cstring>

namespace tavisk::text {

char* PutG12_5(char* out, double v)
{
    char digits[32];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, 5);
    const int n = static_cast<int>(r.ptr - digits);
    for (int k = n; k < 12; ++k) *out++ = ' ';
    std::memcpy(out, digits, static_cast<std::size_t>(n));
    return out + n;
}

} // namespace tavisk::text
