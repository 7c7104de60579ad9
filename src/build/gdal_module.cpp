#include "build/gdal_module.h"

#include "core/fatal_error.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace tavisk::build {

namespace {

constexpr const char* kModuleName = "libtavisk_gdal.so";

std::vector<std::string> Candidates()
{
    std::vector<std::string> paths;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) paths.push_back((self.parent_path() / kModuleName).string());
    // Beside the shared object that holds this code, when it is not the
    // program (the Python package's module, whose process is python3).
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Candidates), &info) != 0 && info.dli_fname != nullptr) {
        const std::string beside = (std::filesystem::path(info.dli_fname).parent_path() / kModuleName).string();
        if (std::find(paths.begin(), paths.end(), beside) == paths.end()) paths.push_back(beside);
    }
#ifdef TAVISK_GDAL_MODULE
    if (std::find(paths.begin(), paths.end(), TAVISK_GDAL_MODULE) == paths.end()) paths.push_back(TAVISK_GDAL_MODULE);
#endif
    return paths;
}

} // namespace

const GdalReaders& LoadGdalReaders(const std::vector<std::string>& paths)
{
    std::string errors;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* e = dlerror();
            errors += "; " + path + ": " + (e ? e : "cannot be loaded");
            continue;
        }
        using Entry = const GdalReaders* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(module, TAVISK_GDAL_READERS));
        const GdalReaders* readers = entry ? entry() : nullptr;
        if (readers != nullptr && readers->abi == kGdalReadersAbi) return *readers; // loaded for good
        errors += "; " + path + ": not a Tavisk GDAL module of this build";
        dlclose(module);
    }
    std::string looked;
    for (const std::string& path : paths) looked += (looked.empty() ? "" : ", ") + path;
    throw FatalError("The GDAL readers of the model builder (" + std::string(kModuleName) +
                         ") cannot be loaded (looked for: " + (looked.empty() ? "nowhere" : looked) + errors +
                         "). Reinstall Tavisk or build it again. - MB2\n",
                     1);
}

const GdalReaders& Gdal()
{
    static std::once_flag once;
    static const GdalReaders* readers = nullptr;
    std::call_once(once, [] { readers = &LoadGdalReaders(Candidates()); });
    return *readers;
}

} // namespace tavisk::build
