#pragma once
// The glyph program of a function, made as soon as the function is parsed,
// so that its tree can go at once instead of living to the end of the link:
// most of a program is glyph functions, and their trees are most of the
// memory a compile needs. It keeps what the link and the write still ask of
// the body: what its check marks as used, the highest point and control
// value it names, and the encoded code with the places of the storage
// indices and function numbers, which are written in once assigned.
//
// The code is the glyph program of a function nothing calls; the link finds
// out whether that holds (Program::earlyCodeHolds): where it does not, the
// function's text is read again; so is a body the link checks warn about,
// for the warnings, which only the tree can place.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "codegen/CodeBlock.h"
#include "codegen/PushValue.h"
#include "lang/Symbols.h"
#include "util/Ref.h"

class CallTargets;
class Function;
class Scope;
class SourceFile;

// A list of a few pointers kept in the object that holds it, on the heap only
// when it is longer: the link reads the lists of thousands of glyphs' code,
// one pass after another, and each list on a heap block of its own cost
// each pass a miss of the cache.
template <class T, std::size_t inlined>
class ShortList {
public:
    ShortList() = default;
    ~ShortList() {
        if (count_ > inlined) delete[] heap_;
    }
    ShortList(const ShortList&) = delete;
    ShortList& operator=(const ShortList&) = delete;
    // Takes over list, leaving it empty.
    void keep(std::vector<T>& list) {
        if (count_ > inlined) delete[] heap_;
        count_ = static_cast<std::uint32_t>(list.size());
        if (list.size() <= inlined) {
            std::copy(list.begin(), list.end(), inline_);
        } else {
            heap_ = new T[list.size()];
            std::copy(list.begin(), list.end(), heap_);
        }
        std::vector<T>().swap(list);
    }
    std::span<const T> view() const {
        return count_ <= inlined ? std::span<const T>(inline_, count_) : std::span<const T>(heap_, count_);
    }

private:
    // A few in place, or all of them on the heap: every unreferenced
    // function holds two of these.
    union {
        T inline_[inlined] = {};
        T* heap_;
    };
    std::uint32_t count_ = 0;
};

// A list of exactly its length on the heap, its length kept by whoever holds
// it beside others: what most functions of a program hold none of, or a few.
template <class T>
class ExactList {
public:
    // Takes a copy of list.
    void keep(std::span<const T> list, std::uint32_t& count) {
        count = static_cast<std::uint32_t>(list.size());
        items_.reset();
        if (list.empty()) return;
        items_ = std::make_unique_for_overwrite<T[]>(list.size());
        std::copy(list.begin(), list.end(), items_.get());
    }
    std::span<T> view(std::uint32_t count) const { return std::span<T>(items_.get(), count); }
    void release() { items_.reset(); }

private:
    std::unique_ptr<T[]> items_;
};

// The encoded code, its length kept by its holder: up to eight bytes in
// place, as a small function's one or two instructions are, longer ones on
// the heap.
class CodeBytes {
public:
    CodeBytes() = default;
    CodeBytes(const CodeBytes&) = delete;
    CodeBytes& operator=(const CodeBytes&) = delete;

    // count is the length kept so far, and then that of bytes.
    void keep(std::span<const std::uint8_t> bytes, std::uint32_t& count) {
        release(count);
        count = static_cast<std::uint32_t>(bytes.size());
        std::uint8_t* into = inline_;
        if (bytes.size() > sizeof inline_) into = heap_ = new std::uint8_t[bytes.size()];
        std::copy(bytes.begin(), bytes.end(), into);
    }
    std::span<std::uint8_t> view(std::uint32_t count) {
        return std::span<std::uint8_t>(count > sizeof inline_ ? heap_ : inline_, count);
    }
    std::span<const std::uint8_t> view(std::uint32_t count) const {
        return std::span<const std::uint8_t>(count > sizeof inline_ ? heap_ : inline_, count);
    }
    // Leaves count 0.
    void release(std::uint32_t& count) {
        if (count > sizeof inline_) delete[] heap_;
        count = 0;
    }

private:
    union {
        std::uint8_t* heap_;
        std::uint8_t inline_[8] = {};
    };
};

class EarlyCode : public util::Object {
public:
    // Checks, walks and generates the function's body; made() tells whether
    // all of it could be done before the link. targets serves the whole
    // parse, while no function goes.
    EarlyCode(Function& function, CallTargets& targets);
    ~EarlyCode() override { bytes_.release(byteCount_); }

    bool made() const { return made_; }

    // The marks the body's check makes, in its order.
    void markUses() const;
    // The program's functions the body calls, in the order first called.
    std::span<Function* const> calledFunctions() const { return called_.view(); }
    // Whether the link checks find nothing to say of the body as the
    // program of a glyph with this many points, with this many control
    // values in the font.
    bool quietFor(std::uint32_t points, std::uint32_t controlValues) const;
    // The link checks found something and the tree read again could not
    // say what: the program is compiled again with its trees.
    void setDoubtful() { doubtful_ = true; }
    bool doubtful() const { return doubtful_; }

    // A function also called needs its body for its FDEF, and code whose
    // numbers do not fit or whose callees lost a parameter needs generating
    // again: the tree of the same text read again (with the scope and source
    // it was read in), taken when it gives this code byte for byte, the
    // numbers left out and the callees' parameters as they were parsed.
    // Once taken, the code the write wants of the tree (the glyph program
    // for asGlyph, the FDEF's body otherwise) is generated at once, with
    // the numbers as assigned, and the tree goes: a chain of called
    // functions would otherwise hold every one of their trees to the end.
    bool takeBodyReadAgain(Function& again, bool asGlyph);
    // Whether the tree read again gives this code, as above.
    bool givesThisCode(Function& again) const;
    // Whether a tree was taken, and the code generated from it.
    bool readAgain() const { return static_cast<bool>(again_); }
    const Ref<OpenType::ByteBuffer>& bytesReadAgain() const { return again_->bytes; }
    const StackNeed& stackNeedReadAgain() const { return again_->stack; }

    // Every storage index and function number the code pushes, as assigned
    // now, fits the byte it was encoded as.
    bool numbersFit() const;
    // The bytes with the assigned numbers written in; empty for a body that
    // generated nothing. Called once, when the glyph programs are written:
    // the code lets its own bytes go.
    Ref<OpenType::ByteBuffer> settledBytes();
    StackNeed stackNeed() const;

private:
    // What the check marks, first uses only, as plain pointers: the program
    // holds its functions and globals through the link, when they are
    // needed, and the built-ins' marks change nothing. Functions are kept
    // in the order of their first use, as their first marks check their
    // bodies. What the check records while it runs is the constructor's.
    // An object per function is what a program of many small functions is
    // made of: the called functions, which every pass of the link reads,
    // are kept in place; the rest, read once, each in a list of its length.
    ShortList<Function*, 4> called_;
    ExactList<VariableSymbol*> variables_;
    CodeBytes bytes_;
    ExactList<AssignedNumber> numbers_;
    ExactList<StackCall> stackCalls_;
    std::uint32_t variableCount_ = 0;
    std::uint32_t byteCount_ = 0;
    std::uint32_t numberCount_ = 0;
    std::uint32_t stackCallCount_ = 0;
    std::uint32_t deepest_ = 0;
    bool made_ = true;
    bool doubtful_ = false;
    // Whether the body generated anything (the bytes may still be none).
    bool coded_ = false;
    // One past the highest point and control value named, 0 for none: the
    // values are 32-bit, so only 2^32 - 1 itself reads as one less, which
    // no glyph's point count nor any font's count of control values reaches.
    std::uint32_t pastPoint_ = 0;
    std::uint32_t pastControlValue_ = 0;
    // Only for the few functions whose text is read again.
    struct Again {
        Ref<OpenType::ByteBuffer> bytes;
        StackNeed stack;
    };
    std::unique_ptr<Again> again_;
};
