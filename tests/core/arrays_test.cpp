// One-based arrays: index ranges, block layout, release order, the owners'
// release-exactly-once contract, and the allocation failure path.
//
// This program replaces the global array new/delete with malloc/free
// wrappers that can record what they are asked for, so that the tests can see
// every block the allocators take and give back, in order.
#include "core/arrays.h"
#include "core/fatal_error.h"
#include "core/owned_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define TAVISK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVISK_ASAN 1
#endif
#endif

#ifdef TAVISK_ASAN
#include <sanitizer/lsan_interface.h>
// A request the allocator cannot meet must come back as a null pointer (as
// from the system allocator), not end the test program.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=2048";
}
#endif

namespace {

struct BlockLog {
    bool on = false;
    std::vector<std::size_t> allocatedSizes;
    std::vector<void*> freed;
};
BlockLog g_log;

void* Allocate(std::size_t n)
{
    void* p = std::malloc(n == 0 ? 1 : n);
    if (g_log.on && p != nullptr) g_log.allocatedSizes.push_back(n);
    return p;
}

void Free(void* p)
{
    if (g_log.on && p != nullptr) g_log.freed.push_back(p);
    std::free(p);
}

// Records while alive; the vectors are reserved so that recording does not
// itself allocate arrays in the middle of a measurement.
struct Recording {
    Recording()
    {
        g_log = BlockLog{};
        g_log.allocatedSizes.reserve(1000);
        g_log.freed.reserve(1000);
        g_log.on = true;
    }
    ~Recording() { g_log.on = false; }
};

} // namespace

void* operator new[](std::size_t n)
{
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

using tavisk::detail::g_liveBlocks;

TEST(Arrays, MatrixHasItsBoundsInSeparateRowBlocks)
{
    const long before = g_liveBlocks;
    double** m = nullptr;
    {
        Recording rec;
        m = dmatrix(1, 3, 0, 4);
        // One block of 3 row pointers and 3 rows of 5 elements: nothing beyond the ranges.
        EXPECT_EQ(g_log.allocatedSizes,
                  (std::vector<std::size_t>{3 * sizeof(double*), 5 * sizeof(double), 5 * sizeof(double),
                                            5 * sizeof(double)}));
    }
    EXPECT_EQ(g_liveBlocks, before + 4);
    for (int i = 1; i <= 3; ++i)
        for (int j = 0; j <= 4; ++j) m[i][j] = 10.0 * i + j;
    EXPECT_EQ(m[1][0], 10.0);
    EXPECT_EQ(m[3][4], 34.0);
    // Each row is one block of 5 contiguous elements starting at column 0.
    EXPECT_EQ(&m[2][4] - &m[2][0], 4);

    // Rows from the highest index down, then the row-pointer block.
    const std::vector<void*> expected{&m[3][0], &m[2][0], &m[1][0], &m[1]};
    Recording rec;
    release_dmatrix(m, 1, 3, 0, 4);
    EXPECT_EQ(g_log.freed, expected);
    EXPECT_EQ(g_liveBlocks, before);
}

TEST(Arrays, CubeIsReleasedPlaneByPlaneFromTheTopDown)
{
    const int NX = 2, NY = 3;
    const long before = g_liveBlocks;
    double*** c = dcubix(1, 2, 0, NX + 1, 0, NY + 1);
    // 1 plane block + 2 planes of (1 row block + NX + 2 rows).
    EXPECT_EQ(g_liveBlocks, before + 1 + 2 * (1 + NX + 2));
    for (int k = 1; k <= 2; ++k)
        for (int i = 0; i <= NX + 1; ++i)
            for (int j = 0; j <= NY + 1; ++j) c[k][i][j] = 100.0 * k + 10.0 * i + j;
    EXPECT_EQ(c[1][0][0], 100.0);
    EXPECT_EQ(c[2][NX + 1][NY + 1], 234.0);

    std::vector<void*> expected;
    for (int k = 2; k >= 1; --k) {
        for (int i = NX + 1; i >= 0; --i) expected.push_back(&c[k][i][0]);
        expected.push_back(&c[k][0]);
    }
    expected.push_back(&c[1]);
    Recording rec;
    release_dcubix(c, 1, 2, 0, NX + 1, 0, NY + 1);
    EXPECT_EQ(g_log.freed, expected);
    EXPECT_EQ(g_liveBlocks, before);
}

TEST(Arrays, CharCubeIndexesLikeTheDoubleCube)
{
    const long before = g_liveBlocks;
    char*** c = ccubix(1, 3, 1, 20, 1, 10);
    c[1][1][1] = 'A';
    c[3][20][10] = 'z';
    EXPECT_EQ(c[1][1][1], 'A');
    EXPECT_EQ(c[3][20][10], 'z');
    EXPECT_EQ(&c[2][5][10] - &c[2][5][1], 9);
    release_ccubix(c, 1, 3, 1, 20, 1, 10);
    char** m = cmatrix(0, 1, -2, 2);
    m[0][-2] = 'x';
    m[1][2] = 'y';
    EXPECT_EQ(m[0][-2], 'x');
    release_cmatrix(m, 0, 1, -2, 2);
    EXPECT_EQ(g_liveBlocks, before);
}

TEST(Arrays, OwnersReleaseEveryArrayExactlyOnce)
{
    const long before = g_liveBlocks;
    {
        DCube cube;
        CMatrix matrix;
        EXPECT_FALSE(cube.Held());
        cube.Allocate(1, 2, 0, 11, 0, 21);
        matrix.Allocate(1, 10, 1, 10);
        EXPECT_EQ(g_liveBlocks, before + (1 + 2 * 13) + 11);
        cube.Allocate(1, 1, 1, 10, 1, 10); // the first cube goes, exactly once
        EXPECT_EQ(g_liveBlocks, before + (1 + 1 * 11) + 11);
        cube.FillPlane(1, 2.5);
        EXPECT_EQ(cube[1][10][10], 2.5);
        matrix.Release();
        matrix.Release(); // a second release does nothing
        EXPECT_FALSE(matrix.Held());
        EXPECT_EQ(g_liveBlocks, before + 12);
    } // the cube goes with its owner
    EXPECT_EQ(g_liveBlocks, before);
}

namespace {

// Makes a request of tens of gigabytes fail in every build: the sanitizer
// builds cap allocations (above); the plain build caps the address space.
class AddressSpaceCap {
public:
    AddressSpaceCap()
    {
#ifndef TAVISK_ASAN
        getrlimit(RLIMIT_AS, &m_old);
        rlimit cap = m_old;
        cap.rlim_cur = rlim_t{2} << 30;
        if (m_old.rlim_cur == RLIM_INFINITY || m_old.rlim_cur > cap.rlim_cur) setrlimit(RLIMIT_AS, &cap);
#endif
    }
    ~AddressSpaceCap()
    {
#ifndef TAVISK_ASAN
        setrlimit(RLIMIT_AS, &m_old);
#endif
    }

private:
    [[maybe_unused]] rlimit m_old{};
};

struct FailureCase {
    const char* name;
    void (*request)();
    const char* message;
};

} // namespace

TEST(Arrays, AllocationFailureReportsOnStandardErrorAndEndsWithStatusOne)
{
    // 2^32 elements (4 GiB of chars, 32 GiB of doubles or pointers) in one block.
    const FailureCase cases[] = {
        {"row of dmatrix", [] { dmatrix(1, 1, INT_MIN, INT_MAX); }, "allocation failure 2 in dmatrix()"},
        {"row pointers of dmatrix", [] { dmatrix(INT_MIN, INT_MAX, 1, 1); }, "allocation failure 1 in dmatrix()"},
        {"row of cmatrix", [] { cmatrix(1, 1, INT_MIN, INT_MAX); }, "allocation failure 2 in cmatrix()"},
        {"planes of dcubix", [] { dcubix(INT_MIN, INT_MAX, 1, 1, 1, 1); }, "allocation failure 1 in dcubix()"},
        {"planes of ccubix", [] { ccubix(INT_MIN, INT_MAX, 1, 1, 1, 1); }, "allocation failure 1 in ccubix()"},
        {"row inside dcubix", [] { dcubix(1, 1, 1, 1, INT_MIN, INT_MAX); }, "allocation failure 2 in dmatrix()"},
    };
    AddressSpaceCap cap;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The blocks a failing call took before the failure are not freed.
#ifdef TAVISK_ASAN
        __lsan_disable();
#endif
        testing::internal::CaptureStderr();
        int status = -1;
        std::string what;
        try {
            c.request();
        } catch (const FatalError& e) {
            status = e.Status();
            what = e.Message();
            EXPECT_TRUE(e.AlreadyReported());
        }
        std::string err = testing::internal::GetCapturedStderr();
#ifdef TAVISK_ASAN
        __lsan_enable();
        // The sanitizer's allocator adds its own "==pid==WARNING: ..." line.
        while (err.rfind("==", 0) == 0) err.erase(0, err.find('\n') + 1);
#endif
        EXPECT_EQ(status, 1);
        EXPECT_EQ(what, c.message);
        EXPECT_EQ(err, std::string(c.message) + "\n...now exiting to the system...\n");
    }
}
