#include "support/temp_dir.h"

#include <atomic>
#include <random>
#include <sstream>
#include <unistd.h>

TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    std::random_device rd;
    std::ostringstream name;
    name << "tavisk-test-" << ::getpid() << "-" << counter++ << "-" << rd();
    m_path = std::filesystem::temp_directory_path() / name.str();
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const
{
    const std::string p = File(name);
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
