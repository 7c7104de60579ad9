#include "results/text_output.h"

#include "core/atomic_file.h"
#include "results/read_error.h"

#include <charconv>
#include <cmath>

std::string NumberText(double value)
{
    if (std::isnan(value)) return "nan";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

void WriteWholeFile(const std::string& path, const std::string& text)
{
    if (const std::string why = WriteFileAtomically(path, text); !why.empty()) throw ResultError(why);
}
