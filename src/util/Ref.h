#pragma once
// Counted ownership for heap objects. The use count lives in the object
// itself (util::Object), so a Ref is one pointer and making an object is one
// allocation; the last release destroys the object through its virtual
// destructor. Objects that are owned this way derive from util::Object so
// that a Ref of any base type can count and destroy them.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "util/Counting.h"
#include "util/Pool.h"

template <class T>
class Ref;

namespace util {

class Object {
public:
    Object() = default;
    // A copy is a new object: it has no owners yet, whatever the original had.
    Object(const Object&) noexcept {}
    Object& operator=(const Object&) noexcept { return *this; }
    virtual ~Object() = default;

#ifndef ORVANE_SANITIZE
    // Objects come from the pool; the virtual destructor hands the release
    // the size of the whole object.
    static void* operator new(std::size_t size) { return pool::allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { pool::release(block, size); }
#endif

private:
    template <class T>
    friend class ::Ref;
    // 32 bits leave room for a derived class's first small member in the
    // tail of this base; more Refs than that cannot fit in memory anyway.
    mutable std::uint32_t useCount_ = util::freshCount<std::uint32_t>(0);
};

}  // namespace util

// The Ref holds the util::Object rather than the T, so that a Ref of a type
// that is only declared can still be copied, moved and released; only
// reaching the T needs its definition.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // Takes ownership of a freshly allocated object.
    explicit Ref(T* object) : object_(object) { retain(); }
    Ref(const Ref& other) : object_(other.object_) { retain(); }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) : object_(other.object()) {
        static_assert(std::is_convertible_v<U*, T*>, "Ref upcast only");
        retain();
    }
    // Takes other's use over, its count untouched.
    template <class U>
    Ref(Ref<U>&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {
        static_assert(std::is_convertible_v<U*, T*>, "Ref upcast only");
    }
    ~Ref() { release(std::exchange(object_, nullptr)); }

    Ref& operator=(const Ref& other) {
        other.retain();
        release(std::exchange(object_, other.object_));
        return *this;
    }
    // The old object goes only after this Ref holds the new one: the moved
    // Ref may live inside the old object (node = std::move(node->next)).
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) release(std::exchange(object_, std::exchange(other.object_, nullptr)));
        return *this;
    }

    T* get() const { return static_cast<T*>(object_); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return object_ != nullptr; }
    bool isEmpty() const { return object_ == nullptr; }
    std::size_t useCount() const { return object_ ? util::usesOf(object_->useCount_) : 0; }

    // A Ref of a derived type sharing this object, or an empty Ref when the
    // object is not of that type.
    template <class U>
    Ref<U> as() const {
        U* derived = object_ ? dynamic_cast<U*>(object_) : nullptr;
        return derived ? Ref<U>(derived) : Ref<U>();
    }

    void reset() { release(std::exchange(object_, nullptr)); }

    // The object as its counted base, reachable where T is only declared.
    util::Object* object() const { return object_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.object_ == b.object_; }

private:
    void retain() const {
        if (object_) util::countUp(object_->useCount_);
    }
    // Called only once the Ref no longer points at the object: its destructor
    // may release further Refs, this one among them when it lives inside.
    static void release(util::Object* object) {
        if (object && util::countDown(object->useCount_)) delete object;
    }

    template <class>
    friend class Ref;

    util::Object* object_ = nullptr;
};

// Allocates an object and hands it straight to a Ref.
template <class T, class... Args>
Ref<T> makeRef(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}
