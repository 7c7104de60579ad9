// Threads lent to the parts that still have work: a borrowed thread runs its
// job even after its own deadline, errors come back to the part that ran the
// pair (its own first), and Close lets every waiting thread go.
#include "core/threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using tavisk::threads::Lenders;
using Clock = std::chrono::steady_clock;

// Borrows a thread from `lenders`, waiting until one is lending.
void BorrowOne(Lenders& lenders)
{
    while (!lenders.Borrow()) std::this_thread::yield();
}

TEST(Lenders, ABorrowedThreadRunsPartOneUntilClosed)
{
    Lenders lenders;
    EXPECT_FALSE(lenders.Borrow()); // nobody lends yet
    int runs = 0;
    std::thread::id lentId;
    std::thread lent([&] {
        lentId = std::this_thread::get_id();
        while (lenders.Lend(Clock::time_point::max())) ++runs;
    });
    for (int job = 0; job < 3; ++job) {
        BorrowOne(lenders);
        std::thread::id ran[2];
        lenders.RunPair([&](int part) { ran[part] = std::this_thread::get_id(); });
        EXPECT_EQ(ran[0], std::this_thread::get_id());
        EXPECT_EQ(ran[1], lentId); // set before its first Lend, so before the Borrow
    }
    lenders.Close();
    lent.join();
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(lenders.Borrow()); // closed
    EXPECT_FALSE(lenders.Lend(Clock::time_point::max())); // a part that ends after the close goes at once
}

TEST(Lenders, ABorrowedThreadStaysPastItsDeadline)
{
    // The lent thread lends for 20 ms at a time; it is borrowed during one
    // of those and the job comes 60 ms later.  It must run in the same Lend:
    // a thread that left at its deadline would run it in a later one.
    Lenders lenders;
    Clock::time_point calledAt, borrowedAt;
    bool ran = false;
    std::thread lent([&] {
        for (;;) {
            const Clock::time_point called = Clock::now();
            lenders.Lend(called + std::chrono::milliseconds(20));
            if (ran) {
                calledAt = called;
                return;
            }
        }
    });
    BorrowOne(lenders);
    borrowedAt = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    lenders.RunPair([&](int part) {
        if (part == 1) ran = true;
    });
    lent.join();
    EXPECT_TRUE(ran);
    EXPECT_LE(calledAt, borrowedAt);
}

TEST(Lenders, ErrorsComeBackToThePairsCaller)
{
    Lenders lenders;
    std::thread lent([&] { lenders.LendUntilClosed(); });
    struct Case {
        bool throw0, throw1;
        const char* expected; // nullptr: nothing thrown
    };
    for (const Case& c : {Case{false, true, "part 1"}, Case{true, true, "part 0"}, Case{true, false, "part 0"},
                          Case{false, false, nullptr}}) {
        BorrowOne(lenders);
        std::string caught;
        try {
            lenders.RunPair([&](int part) {
                if ((part == 0 && c.throw0) || (part == 1 && c.throw1))
                    throw std::runtime_error("part " + std::to_string(part));
            });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        EXPECT_EQ(caught, c.expected ? c.expected : "") << c.throw0 << c.throw1;
    }
    lenders.Close();
    lent.join();
}

} // namespace
