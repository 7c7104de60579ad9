#include "results/text_output.h"

#include "results/read_error.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

std::string NumberText(double value)
{
    if (std::isnan(value)) return "nan";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

void WriteWholeFile(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) throw ResultError("cannot write " + path);
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    if (!written || !closed) {
        std::filesystem::remove(temp, ec);
        throw ResultError("could not write " + path + " completely (is the disk full?)");
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw ResultError("cannot write " + path);
    }
}
