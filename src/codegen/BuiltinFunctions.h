#pragma once
// The functions the language provides for the TrueType operations. Each one
// is a function definition of the global scope like any other, so calls find
// them by name and exact argument types; a call appends the instruction's
// operands, the zone pointer and reference point settings it needs (left out
// when already in force), the instruction itself, and what the instruction
// did to the reference points.
//
// Built-ins are always defined and never unreferenced: dropUnreferenced keeps
// them without a warning, and isBuiltinFunction tells them apart wherever a
// pass over the definitions must leave them out. They have no function
// number and no code of their own in the font program.

#include <cstdint>
#include <optional>
#include <vector>

#include "codegen/CodeBlock.h"
#include "instructions/Instruction.h"
#include "parser/FunctionDeclaration.h"
#include "util/Ref.h"

class BuiltinFunction : public FunctionDeclaration {
public:
    struct StackEffect {
        int pops;
        int pushes;
    };
    // How a call is put together around its instruction. Argument numbers
    // count from 1; 0 means none.
    struct Recipe {
        // Generated first, in this order: the instruction's own operands,
        // pushed in the reverse of the order in which it pops them.
        std::vector<int> pushed{};
        // A DELTA instruction's pair count, pushed after the operands.
        bool pushesOnePair = false;
        // The arguments that set the zone pointers and reference points.
        int zp0 = 0, zp1 = 0, zp2 = 0, rp0 = 0, rp1 = 0, rp2 = 0;
        // A zone pointer that must be the glyph zone whatever the arguments.
        std::optional<GraphicsStateSlot> glyphZone{};
        // Instructions that touch no stack value record nothing.
        std::optional<StackEffect> stack{};
        // The arguments that rp0, rp1 and rp2 hold afterwards.
        int recordRp0 = 0, recordRp1 = 0, recordRp2 = 0;
        // The moved point of a move whose opcode plus rp0Increment is its
        // variant that also sets rp0 to that point.
        int movedPoint = 0;
        std::uint8_t rp0Increment = 0;
    };

    BuiltinFunction(Scope* program, const Position& internal, const util::String& name, Type result,
                    const std::vector<Type>& parameterTypes, Recipe recipe);

    void emitCall(CodeBlock& block, const std::vector<Ref<Expression>>& arguments) override;
    // Kept whether or not anything calls it, and never reported.
    bool dropUnreferenced() override;

protected:
    // A fresh instruction object for one call, in this function's variant.
    virtual Ref<Instruction> makeInstruction() const = 0;

private:
    Recipe recipe_;
};

bool isBuiltinFunction(const FunctionDeclaration& function);

// Every built-in, in the order the global scope receives them.
std::vector<Ref<FunctionDeclaration>> createBuiltinFunctions(Scope* program, const Position& internal);
