#include "build/output_check.h"

#include "build/write_model.h"
#include "core/atomic_file.h"

#include <toml++/toml.h>

#include <cctype>
#include <filesystem>
#include <vector>

#include <unistd.h>

namespace tavisk::build {

namespace fs = std::filesystem;

namespace {

// Every string of the description that names an existing file, resolved as
// the builder resolves paths (against the description's folder): plans,
// rasters, the schedule CSV.  Strings that name no file are no input.
void CollectFiles(const toml::node& node, const fs::path& folder, std::vector<fs::path>& files)
{
    if (const toml::table* t = node.as_table()) {
        for (const auto& [key, value] : *t) CollectFiles(value, folder, files);
    } else if (const toml::array* a = node.as_array()) {
        for (const toml::node& value : *a) CollectFiles(value, folder, files);
    } else if (const auto* s = node.as_string()) {
        const std::string& text = s->get();
        if (text.empty() || text.size() > 4096) return;
        const fs::path p = fs::path(text).is_absolute() ? fs::path(text) : folder / text;
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) files.push_back(p);
    }
}

bool AllDigits(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

std::string InputNameProblem(const std::string& inputPath)
{
    const fs::path p(inputPath);
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string stem = p.stem().string();
    const bool runOutput = ext == ".out" || ext == ".run" || ext == ".lock" || ext == ".tpo" || ext == ".key" ||
                           ext == ".top" || ext == ".chr" || ext == ".toml" ||
                           (ext.size() > 2 && ext.compare(0, 2, ".f") == 0 && AllDigits(ext.substr(2))) ||
                           (ext.size() > 3 && ext.compare(0, 3, ".of") == 0 && AllDigits(ext.substr(3)));
    if (p.filename().empty() || stem.empty() || stem == "." || stem == "..")
        return "the input file " + inputPath + " has no file name";
    if (runOutput)
        return "the input file " + inputPath + " would carry the name of a file that a run or build of the model writes or reads (" +
               ext + "): a run would refuse it; name it MODEL.inp";
    return {};
}

namespace {

std::string Check(const std::string& descriptionPath, const std::string& inputPath, bool topography, bool allInputs)
{
    std::vector<fs::path> inputs{fs::path(descriptionPath)};
    if (allInputs) {
        try {
            const toml::table root = toml::parse_file(descriptionPath);
            CollectFiles(root, fs::path(descriptionPath).parent_path(), inputs);
        } catch (const std::exception&) {
            // The builder has read it already; a file that no longer parses
            // is its own error at the next build.
        }
    }

    struct Output {
        std::string path, what;
    };
    std::vector<Output> outputs{{inputPath, "the input file"}, {StagesPath(inputPath), "the stages file"}};
    if (topography) outputs.push_back({TopPath(inputPath), "the topography file"});
    {
        fs::path lock(inputPath);
        lock.replace_extension(".lock");
        outputs.push_back({lock.string(), "the model's lock file"});
    }
    for (const Output& o : outputs) {
        for (const fs::path& in : inputs) {
            std::error_code ec;
            if (fs::equivalent(o.path, in, ec) && !ec)
                return "the build would overwrite its own input: " + o.what + " " + o.path + " is " +
                       (in == fs::path(descriptionPath) ? "the description " : "the file named in the description ") +
                       in.string() + "; choose another output name (-o)";
        }
        if (const std::string problem = ReplaceableFileProblem(o.path); !problem.empty())
            return o.what + " " + o.path + " " + problem + "; choose another output name (-o) or remove it";
        fs::path folder = fs::path(o.path).parent_path();
        if (folder.empty()) folder = ".";
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            return "the folder " + folder.string() + " of " + o.what + " " + o.path + " does not exist";
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return "the folder " + folder.string() + " of " + o.what + " " + o.path + " cannot be written";
    }
    return InputNameProblem(inputPath);
}

} // namespace

std::string OutputPathProblem(const std::string& descriptionPath, const std::string& inputPath)
{
    return Check(descriptionPath, inputPath, false, false);
}

std::string BuildOutputProblem(const std::string& descriptionPath, const std::string& inputPath, bool topography)
{
    return Check(descriptionPath, inputPath, topography, true);
}

} // namespace tavisk::build
