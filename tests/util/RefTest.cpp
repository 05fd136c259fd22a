#include "util/Ref.h"

#include <gtest/gtest.h>

namespace {

// A singly linked chain: each link is owned by the one before it, so
// releasing the head releases the rest from inside a destructor.
struct Link : util::Object {
    explicit Link(int* alive) : alive(alive) { ++*alive; }
    Link(const Link& other) : util::Object(other), alive(other.alive) { ++*alive; }
    ~Link() override { --*alive; }
    int* alive;
    Ref<Link> next;
};

Ref<Link> chain(int length, int* alive) {
    Ref<Link> head;
    for (int i = 0; i < length; ++i) {
        Ref<Link> link = makeRef<Link>(alive);
        link->next = std::move(head);
        head = std::move(link);
    }
    return head;
}

}  // namespace

// Assigning a Ref from inside the object it is about to release must take the
// new value before the old object goes (run under ASan to see the fault).
TEST(Ref, AssignsFromInsideTheReleasedObject) {
    int alive = 0;
    Ref<Link> head = chain(3, &alive);
    head = std::move(head->next);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(head.useCount(), 1u);
    head = head->next;
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(head.useCount(), 1u);
    head.reset();
    EXPECT_EQ(alive, 0);
}

// A copy of an owned object is a new object with no owners of its own.
TEST(Ref, CopiedObjectStartsUnowned) {
    int alive = 0;
    Ref<Link> a = makeRef<Link>(&alive);
    Ref<Link> b = a;
    Ref<Link> c(new Link(*a));
    EXPECT_EQ(a.useCount(), 2u);
    EXPECT_EQ(c.useCount(), 1u);
    EXPECT_FALSE(a == c);
    Ref<util::Object> base = c;
    EXPECT_EQ(c.useCount(), 2u);
    EXPECT_FALSE(base.as<Link>().isEmpty());
    c.reset();
    base.reset();
    EXPECT_EQ(alive, 1);
}
