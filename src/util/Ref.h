#pragma once
// Counted ownership for heap objects: every Ref points at one shared holder
// {object, use count}; the last release destroys the object through its
// virtual destructor. Objects that are owned this way derive from
// util::Object so that a Ref of any base type can destroy them.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace util {

class Object {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object() = default;
};

namespace detail {
struct RefHolder {
    Object* object;
    std::size_t count;
};
}  // namespace detail

}  // namespace util

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // Takes ownership of a freshly allocated object.
    explicit Ref(T* object) {
        if (object) holder_ = new util::detail::RefHolder{object, 1};
    }
    Ref(const Ref& other) : holder_(other.holder_) { retain(); }
    Ref(Ref&& other) noexcept : holder_(std::exchange(other.holder_, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) : holder_(other.holder()) {
        static_assert(std::is_convertible_v<U*, T*>, "Ref upcast only");
        retain();
    }
    ~Ref() { release(); }

    Ref& operator=(const Ref& other) {
        Ref copy(other);
        std::swap(holder_, copy.holder_);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            release();
            holder_ = std::exchange(other.holder_, nullptr);
        }
        return *this;
    }

    T* get() const { return holder_ ? static_cast<T*>(holder_->object) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return holder_ != nullptr; }
    bool isEmpty() const { return holder_ == nullptr; }
    std::size_t useCount() const { return holder_ ? holder_->count : 0; }

    // A Ref of a derived type sharing this holder, or an empty Ref when the
    // object is not of that type.
    template <class U>
    Ref<U> as() const {
        Ref<U> result;
        if (holder_ && dynamic_cast<U*>(holder_->object)) result = Ref<U>::fromHolder(holder_);
        return result;
    }

    void reset() { release(); }

    util::detail::RefHolder* holder() const { return holder_; }
    static Ref fromHolder(util::detail::RefHolder* holder) {
        Ref r;
        r.holder_ = holder;
        r.retain();
        return r;
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.holder_ == b.holder_; }

private:
    void retain() {
        if (holder_) ++holder_->count;
    }
    void release() {
        util::detail::RefHolder* h = std::exchange(holder_, nullptr);
        if (h && --h->count == 0) {
            // Free the holder before the object: the object's destructor may
            // release further Refs, and nothing may touch this holder then.
            util::Object* object = h->object;
            delete h;
            delete object;
        }
    }

    util::detail::RefHolder* holder_ = nullptr;
};

// Allocates an object and hands it straight to a Ref.
template <class T, class... Args>
Ref<T> makeRef(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}
