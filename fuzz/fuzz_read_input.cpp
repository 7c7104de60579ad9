// libFuzzer target for the input-file reader.
//
// Each input is written as model.inp into a private temporary folder and read
// with ReadInput; when the read succeeds, the echo (PrintInput) and the
// relaxation warnings follow, as File > Open and `tavisk check` do.  Messages
// go to a sink that keeps nothing.  A FatalError (the unit system below 0) is
// an expected way out; anything else that escapes, a crash, a leak or a hang is
// a defect.  The reader's own size limits keep the grids of any accepted
// header to a sane size, so the fuzzer needs no limits of its own.
#include "core/model_dat.h"
#include "input/print_input.h"
#include "input/read_input.h"
#include "input/relaxation_warnings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class SilentNotices : public Notices {
public:
    void MessageBox(const std::string&) override {}
    void StandardOutput(const std::string&) override {}
};

// A folder of this process's own, removed when the process ends.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavisk-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        m_path = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static PrivateFolder folder;
    const std::string input = (folder.Path() / "model.inp").string();
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    SilentNotices notices;
    SilentDisplay display;
    CModelDat model;
    model.m_pNotices = &notices;
    model.m_pDlg = &display;
    model.SetInputPath(input);
    try {
        ReadInput(model);
        PrintInput(model);
        AppendRelaxationWarnings(model, RelaxationWarnings(model));
    } catch (const FatalError&) {
        // A file the reader refuses (InputError), or PU1, which ends the
        // program in the front ends.
    }
    return 0;
}
