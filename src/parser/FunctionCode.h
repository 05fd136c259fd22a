#pragma once
// The code of every function of a program, generated and encoded on several
// threads where the machine has them. Once storage and function numbers are
// assigned, each function's code depends on nothing another one changes, so
// the bytes are those of one thread, function after function.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "codegen/CodeBlock.h"
#include "codegen/SourcePositions.h"
#include "util/Ref.h"

class FunctionDeclaration;

struct FunctionCode {
    // generateFunctionCode made a block (the function belongs in the font
    // program, or to a glyph, as asked).
    bool generated = false;
    // The encoded block; empty when the block holds no code.
    Ref<OpenType::ByteBuffer> bytes;
    // What the block needs of the stack, its calls' needs left out.
    StackNeed stack;
    // Where its instructions were made, when the compile notes it.
    PositionTable positions;
};

// The deepest stack that the programs which run from an empty stack (glyph
// programs, prep, the font program) reach, the need of every function they
// call added at its call, transitively. A function that can call itself
// again leaves the depth without bound.
class StackDepths {
public:
    // The code between a function's FDEF and ENDF; function is the callee
    // its calls name (CodeBlock::callEffect).
    void addFunction(const void* function, StackNeed need);
    // After the functions it may call.
    void addProgram(const StackNeed& need);

    bool bounded() const { return !recursive_; }
    // Null while bounded.
    const void* recursiveFunction() const { return recursive_; }
    std::uint32_t deepest() const { return deepest_; }

private:
    struct Body {
        StackNeed need;
        enum class State : std::uint8_t { fresh, open, done } state = State::fresh;
        std::uint64_t deepest = 0;
    };
    // The function's need with its callees'; where it recurses, the most a
    // count can say.
    std::uint64_t functionNeed(const void* function);

    std::unordered_map<const void*, Body> functions_;
    const void* recursive_ = nullptr;
    std::uint32_t deepest_ = 0;
};

// One result per function, in the order given.
std::vector<FunctionCode> generateFunctionCode(const std::vector<Ref<FunctionDeclaration>>& functions,
                                               bool asGlyph);
