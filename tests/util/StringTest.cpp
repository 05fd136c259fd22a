/*
 * Pins the observable rules of a shared byte string and of the counted handle Ref: how capacity is
 * rounded and grown, when copies part, how order is decided and when an object dies. Sharing is
 * observed through shareCount and useCount, destruction through a counter that the test objects
 * raise and lower. Each test builds its own values, so none depends on another having run.
 */
#include "util/String.h"
#include "util/Ref.h"

#include <gtest/gtest.h>

#include <sstream>

using util::String;

TEST(String, AbsentIsEmpty) {
    String absent;
    EXPECT_TRUE(absent.isAbsent());
    EXPECT_EQ(absent, String(""));
    EXPECT_EQ(absent.length(), 0u);
    EXPECT_STREQ(absent.c_str(), "");
}

TEST(String, FreshCapacityRoundsTo8Then64) {
    // Up to 128 bytes these lengths round to the next multiple of 8, beyond that to the next
    // multiple of 64, so 129 gives 192 and 200 gives 256.
    struct Case { std::size_t length, capacity; } cases[] = {
        {1, 8}, {8, 8}, {9, 16}, {127, 128}, {128, 128}, {129, 192}, {200, 256}};
    for (auto c : cases) {
        std::string text(c.length, 'x');
        EXPECT_EQ(String(text.data(), text.size()).capacity(), c.capacity) << c.length;
    }
}

TEST(String, AppendInPlaceDoublesCapacity) {
    String s("abcdefg");  // capacity 8
    s += "hi";            // 9 bytes: 8 doubles to 16
    EXPECT_EQ(s.capacity(), 16u);
    EXPECT_EQ(s, String("abcdefghi"));
    std::string big(40, 'y');
    s += big.c_str();  // 49 bytes: 16 -> 32 -> 64
    EXPECT_EQ(s.capacity(), 64u);
}

TEST(String, CopyOnWriteLeavesOtherCopiesAlone) {
    String a("shared");
    String b = a;
    EXPECT_EQ(a.shareCount(), 2u);
    // Appending gives b a buffer of its own, which takes a's count from 2 back to 1.
    b += "!";
    EXPECT_EQ(a, String("shared"));
    EXPECT_EQ(b, String("shared!"));
    EXPECT_EQ(a.shareCount(), 1u);
}

TEST(String, ThreeWayComparisonIsBytewisePrefixFirst) {
    EXPECT_LT(String("ab").compare(String("abc")), 0);
    EXPECT_GT(String("b").compare(String("abc")), 0);
    EXPECT_EQ(String("x").compare(String("x")), 0);
    // Bytes compare unsigned: 0xE9 sorts after 'z'.
    EXPECT_GT(String("\xE9").compare(String("z")), 0);
    EXPECT_LT(String().compare(String("a")), 0);
}

TEST(String, Integers) {
    EXPECT_EQ(String::fromInt(0), String("0"));
    EXPECT_EQ(String::fromInt(-42), String("-42"));
    // INT64_MIN has no positive counterpart in 64 bits, so negating it as a signed value before
    // taking digits would overflow.
    EXPECT_EQ(String::fromInt(INT64_MIN), String("-9223372036854775808"));
    EXPECT_EQ(String::fromUnsigned(0x5F0F3CF5u, 16), String("5F0F3CF5"));
    EXPECT_EQ(String::fromUnsigned(7, 10, 3), String("007"));
}

TEST(String, StreamsBytes) {
    std::ostringstream out;
    out << String("a\0b", 3) << String();
    EXPECT_EQ(out.str(), std::string("a\0b", 3));
}

namespace {
struct Counted : util::Object {
    explicit Counted(int* alive) : alive(alive) { ++*alive; }
    ~Counted() override { --*alive; }
    int* alive;
};
struct Derived : Counted {
    using Counted::Counted;
};
}  // namespace

TEST(Ref, LastReleaseDestroys) {
    int alive = 0;
    {
        Ref<Counted> a(new Derived(&alive));
        Ref<Counted> b = a;
        EXPECT_EQ(a.useCount(), 2u);
        Ref<Derived> d = b.as<Derived>();
        EXPECT_TRUE(d);
        EXPECT_EQ(a.useCount(), 3u);
        // b and d still own the object, so alive stays 1 until the block closes and the last of
        // them goes.
        a.reset();
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}
