#include "util/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

class Parallel : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { util::workThreadLimit = GetParam(); }
    void TearDown() override { util::workThreadLimit = 0; }
};

TEST_P(Parallel, CallsEveryIndexOnce) {
    for (std::size_t count : {0u, 1u, 63u, 1000u, 4097u}) {
        std::vector<std::atomic<int>> calls(count);
        util::forEachInParallel(count, [&](std::size_t i) { ++calls[i]; });
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(calls[i], 1) << i << " of " << count;
    }
}

// A plain loop would have stopped at the first failure, so that is the one
// the caller sees, whichever thread met another one first.
TEST_P(Parallel, RethrowsTheFailureOfTheLowestIndex) {
    for (std::size_t firstFailure : {0u, 5u, 700u, 1999u}) {
        try {
            util::forEachInParallel(2000, [&](std::size_t i) {
                if (i >= firstFailure && i % 3 == firstFailure % 3) throw std::runtime_error(std::to_string(i));
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(failure.what(), std::to_string(firstFailure));
        }
    }
}

// The threads are kept from one call to the next for one caller at a time:
// a call from inside a job, and calls from two threads at once, get threads
// of their own and do every index all the same.
TEST_P(Parallel, NestedAndConcurrentCallsCallEveryIndexOnce) {
    constexpr std::size_t outer = 300, inner = 200;
    auto nested = [&] {
        std::vector<std::atomic<int>> calls(outer * inner);
        util::forEachInParallel(outer, [&](std::size_t i) {
            util::forEachInParallel(inner, [&](std::size_t j) { ++calls[i * inner + j]; });
        });
        for (std::size_t k = 0; k < calls.size(); ++k)
            if (calls[k] != 1) return false;
        return true;
    };
    bool other = false;
    std::thread second([&] { other = nested(); });
    EXPECT_TRUE(nested());
    second.join();
    EXPECT_TRUE(other);
}

// Threads the system refuses leave their share to those started and to the
// caller: every index is done once, and the lowest failure still comes out.
TEST_P(Parallel, ThreadsRefusedLeaveTheWorkToTheOthers) {
    constexpr std::size_t outer = 200, inner = 300;
    for (int starts : {0, 1, 2, 5}) {
        util::threadStartsLeft = starts;
        std::vector<std::atomic<int>> calls(outer * inner);
        util::forEachInParallel(outer, [&](std::size_t i) {
            util::forEachInParallel(inner, [&](std::size_t j) { ++calls[i * inner + j]; });
        });
        for (std::size_t k = 0; k < calls.size(); ++k) ASSERT_EQ(calls[k], 1) << k << " with " << starts;
        util::threadStartsLeft = starts;
        try {
            util::forEachInParallel(5000, [](std::size_t i) {
                if (i % 1000 == 999) throw std::runtime_error(std::to_string(i));
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(failure.what(), std::string("999"));
        }
    }
    util::threadStartsLeft = -1;
}

INSTANTIATE_TEST_SUITE_P(Threads, Parallel, ::testing::Values(1u, 4u, 0u));

}  // namespace
