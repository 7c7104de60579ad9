// WriteFileAtomically: a file is either the new text or the old one, never a
// part; names that are not plain files are refused and left as they were.
#include "core/atomic_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// No temporary file is left in the folder.
bool OnlyNames(const TempDir& dir, std::vector<std::string> names)
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir.path())) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    return found == names;
}

} // namespace

TEST(AtomicFile, WritesNewAndReplacesKeepingTheMode)
{
    TempDir dir;
    const std::string path = dir.File("a.txt");
    EXPECT_EQ(WriteFileAtomically(path, "one\n"), "");
    EXPECT_EQ(ReadFile(path), "one\n");
    ::chmod(path.c_str(), 0640);
    EXPECT_EQ(WriteFileAtomically(path, "two\n"), "");
    EXPECT_EQ(ReadFile(path), "two\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(OnlyNames(dir, {"a.txt"}));
}

TEST(AtomicFile, RefusesWhatIsNotAPlainFileAndChangesNothing)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"link", [](const TempDir& d) { d.Write("target", "kept"); fs::create_symlink(d.File("target"), d.File("out")); },
         "symbolic link"},
        {"dangling link", [](const TempDir& d) { fs::create_symlink(d.File("nowhere"), d.File("out")); }, "symbolic link"},
        {"folder", [](const TempDir& d) { fs::create_directory(d.File("out")); }, "is a folder"},
        {"pipe", [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.File("out").c_str(), 0644), 0); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        const std::string why = WriteFileAtomically(dir.File("out"), "new");
        EXPECT_NE(why.find(c.problem), std::string::npos) << why;
        EXPECT_NE(why.find(dir.File("out")), std::string::npos) << why;
        if (fs::exists(dir.File("target"))) EXPECT_EQ(ReadFile(dir.File("target")), "kept");
        EXPECT_TRUE(fs::is_symlink(dir.File("out")) || fs::exists(dir.File("out")));
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
    }
}

TEST(AtomicFile, AFailedCheckOrMissingFolderLeavesThePreviousFile)
{
    TempDir dir;
    const std::string path = dir.Write("m.inp", "good\n");
    std::string seen;
    const std::string why = WriteFileAtomically(path, "bad\n", [&](const std::string& temp) {
        seen = ReadFile(temp);
        return std::string("does not read back");
    });
    EXPECT_EQ(seen, "bad\n"); // the check sees the complete new text
    EXPECT_EQ(why, "does not read back");
    EXPECT_EQ(ReadFile(path), "good\n");
    EXPECT_TRUE(OnlyNames(dir, {"m.inp"}));

    const std::string missing = WriteFileAtomically(dir.File("no/such/folder.txt"), "x");
    EXPECT_NE(missing.find("temporary file"), std::string::npos) << missing;
    EXPECT_TRUE(OnlyNames(dir, {"m.inp"}));
}
