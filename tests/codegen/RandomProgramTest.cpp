// Random straight-line code, labels, ifs and counted loops, generated both
// plain and optimised: whatever the merging and the relaxation do, the code
// must leave the stack the program means, and decode back into the
// instructions that were generated.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "StackModel.h"
#include "codegen/CodeBlock.h"
#include "instructions/Decoder.h"
#include "instructions/Instructions.h"
#include "interpreter/TestMachine.h"

namespace {

// sequence() picks an operator by casting a number below 8, so that bound has to follow any change
// to this list, as do info(), evaluate() and instructionFor().
enum class Op { Add, Sub, Neg, Dup, Pop, Swap, Max, Min };

struct OpInfo {
    int pops;
    int pushes;
};

// The default covers Add, Sub, Max and Min. A new operator with another effect needs its own case,
// because the generator's depth count also comes from here.
OpInfo info(Op op) {
    switch (op) {
    case Op::Neg: return {1, 1};
    case Op::Dup: return {1, 2};
    case Op::Pop: return {1, 0};
    case Op::Swap: return {2, 2};
    default: return {2, 1};
    }
}

struct Item {
    enum Kind { Push, Operation, Label, Filler, If, While };
    Item(Kind k, std::int32_t v = 0, Op o = Op::Add) : kind(k), value(v), op(o) {}

    Kind kind;
    std::int32_t value = 0;  // Push: the constant; Filler: the count; If: the
                             // condition; While: the iterations
    Op op = Op::Add;
    int slot = 0;  // While: the storage slot of its counter
    std::vector<Item> body;
};

class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    std::vector<Item> program() { return sequence(0, 40, 0, false); }

private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::int32_t constant() {
        static const std::int32_t edges[] = {0,
                                             -1,
                                             255,
                                             256,
                                             32767,
                                             32768,
                                             -32768,
                                             -32769,
                                             65536,
                                             -65536,
                                             std::numeric_limits<std::int32_t>::max(),
                                             std::numeric_limits<std::int32_t>::min()};
        // Four draws in ten fit an unsigned byte, two run from 256 to 32767, one from -1 down to
        // -32768, two take 32 random bits and one picks an edge.
        switch (below(10)) {
        case 0:
        case 1:
        case 2:
        case 3: return below(256);
        case 4:
        case 5: return 256 + below(32512);
        case 6: return -1 - below(32768);
        case 7:
        case 8: return static_cast<std::int32_t>(rng_());
        default: return edges[below(sizeof edges / sizeof edges[0])];
        }
    }

    // Items for a stack that starts `depth` deep; a body comes back to its
    // starting depth, so that both ways through a jump agree.
    std::vector<Item> sequence(int depth, int length, int nesting, bool balanced) {
        std::vector<Item> items;
        int start = depth;
        // Makes 1 to length draws. A draw that cannot be used is still spent, so the result may
        // hold fewer items, or none.
        for (int n = below(length) + 1; n > 0; --n) {
            int choice = below(20);
            if (choice < 8) {
                items.push_back({Item::Push, constant()});
                ++depth;
            } else if (choice < 15) {
                Op op = static_cast<Op>(below(8));
                // evaluate() pops without checking for an empty stack, so an operator is dropped
                // here when its operands are not there: Add at depth 1 would need 2.
                if (depth < info(op).pops) continue;
                items.push_back({Item::Operation, 0, op});
                depth += info(op).pushes - info(op).pops;
            } else if (choice == 15) {
                items.push_back(Item(Item::Label));
            } else if (choice == 16) {
                // One filler in four is 200 to 299 instructions long, the others 0 to 9. A long
                // one in a body can carry the jump over it past 255, beyond what a pushed byte
                // holds.
                items.push_back({Item::Filler, below(4) == 0 ? 200 + below(100) : below(10)});
            } else if (nesting < 3) {
                bool loop = choice == 19;
                Item item{loop ? Item::While : Item::If, loop ? below(4) : below(2)};
                // Taken before the body is generated and never handed out twice, so a nested loop
                // cannot overwrite the counter of the loop around it.
                if (loop) item.slot = slots_++;
                // The body may use values already on the stack, but it must end at this depth.
                // That is why depth needs no change after the item is added.
                item.body = sequence(depth, 12, nesting + 1, true);
                items.push_back(std::move(item));
            }
        }
        // With a start of 3, a body ending at 5 gets two Pops, and one ending at 1 gets two
        // constants from the next loop.
        for (; balanced && depth > start; --depth) items.push_back({Item::Operation, 0, Op::Pop});
        for (; balanced && depth < start; ++depth) items.push_back({Item::Push, constant()});
        return items;
    }

    std::mt19937 rng_;
    int slots_ = 0;
};

// What the program leaves, computed without any bytecode.
void evaluate(const std::vector<Item>& items, std::vector<std::int32_t>& stack) {
    // Values come off as unsigned so that overflow wraps instead of being undefined: 2147483647 +
    // 1 becomes -2147483648, and Neg leaves -2147483648 as it is.
    auto pop = [&] {
        std::uint32_t v = static_cast<std::uint32_t>(stack.back());
        stack.pop_back();
        return v;
    };
    auto push = [&](std::uint32_t v) { stack.push_back(static_cast<std::int32_t>(v)); };
    for (const Item& item : items) {
        switch (item.kind) {
        case Item::Push: stack.push_back(item.value); break;
        case Item::Label:
        case Item::Filler: break;
        case Item::If:
            if (item.value) evaluate(item.body, stack);
            break;
        case Item::While:
            for (int i = 0; i < item.value; ++i) evaluate(item.body, stack);
            break;
        case Item::Operation: {
            std::uint32_t b, a;
            switch (item.op) {
            case Op::Add:
                b = pop();
                a = pop();
                push(a + b);
                break;
            case Op::Sub:
                b = pop();
                a = pop();
                push(a - b);
                break;
            case Op::Neg: push(0u - pop()); break;
            case Op::Dup:
                a = pop();
                push(a);
                push(a);
                break;
            case Op::Pop: pop(); break;
            case Op::Swap:
                a = pop();
                b = pop();
                // The old top goes back first and ends up underneath: 1 2 becomes 2 1.
                push(a);
                push(b);
                break;
            case Op::Max:
                b = pop();
                a = pop();
                push(std::max<std::int32_t>(a, b));
                break;
            case Op::Min:
                b = pop();
                a = pop();
                push(std::min<std::int32_t>(a, b));
                break;
            }
            break;
        }
        }
    }
}

Ref<Instruction> instructionFor(Op op) {
    switch (op) {
    case Op::Add: return makeRef<ADD>();
    case Op::Sub: return makeRef<SUB>();
    case Op::Neg: return makeRef<NEG>();
    case Op::Dup: return makeRef<DUP>();
    case Op::Pop: return makeRef<POP>();
    case Op::Swap: return makeRef<SWAP>();
    case Op::Max: return makeRef<MAX>();
    case Op::Min: return makeRef<MIN>();
    }
    return {};
}

// The block is told the stack effect by these numbers, and the first test checks its depth against
// the evaluated stack.
void emit(CodeBlock& block, const Ref<Instruction>& instruction, int pops, int pushes) {
    block.append(instruction);
    block.stackEffect(pops, pushes);
}

// A jump counts its offset from its own first byte, while the marker beside it sits just behind
// that one-byte instruction. The operand must therefore be the marker distance plus one: 11 to
// skip a body of 10 bytes, -19 to go back when top lies 20 bytes before end.
Ref<PushValue> distance(const Ref<CodeMarker>& from, const Ref<CodeMarker>& to, bool forward) {
    return makeRef<JumpDistancePushValue>(from, to, forward, 1);
}

// The shapes the control statements generate.
void generate(const std::vector<Item>& items, CodeBlock& block) {
    for (const Item& item : items) {
        switch (item.kind) {
        case Item::Push: block.pushConstant(item.value); break;
        case Item::Operation:
            emit(block, instructionFor(item.op), info(item.op).pops, info(item.op).pushes);
            break;
        case Item::Label: block.placeLabel(); break;
        case Item::Filler:
            for (int i = 0; i < item.value; ++i) emit(block, makeRef<RTG>(), 0, 0);
            break;
        case Item::If: {
            auto skip = makeRef<CodeMarker>(), end = makeRef<CodeMarker>();
            // The offset is pushed before the condition because JROF takes the condition from the
            // top and the offset from under it. It jumps when the condition is 0.
            block.pushValue(distance(skip, end, true));
            block.pushConstant(item.value);
            emit(block, makeRef<JROF>(), 2, 0);
            block.placeLabel(skip);
            generate(item.body, block);
            block.placeLabel(end);
            break;
        }
        case Item::While: {
            // WS stores the top value in the slot named below it. This stands before top, so the
            // counter is set once on entry, and again each time an outer loop comes back to this
            // statement.
            block.pushConstant(item.slot);
            block.pushConstant(item.value);
            emit(block, makeRef<WS>(), 2, 0);
            auto top = block.placeLabel();
            auto body = makeRef<CodeMarker>(), end = makeRef<CodeMarker>();
            block.pushValue(distance(body, end, true));
            block.pushConstant(item.slot);
            emit(block, makeRef<RS>(), 1, 1);
            emit(block, makeRef<JROF>(), 2, 0);
            block.placeLabel(body);
            generate(item.body, block);
            // The slot goes on twice: RS uses up the upper copy, the lower one waits for WS. With
            // slot 0 holding 3 the stack runs 0 0, 0 3, 0 3 1, 0 2, and the slot then holds 2.
            block.pushConstant(item.slot);
            block.pushConstant(item.slot);
            emit(block, makeRef<RS>(), 1, 1);
            block.pushConstant(1);
            emit(block, makeRef<SUB>(), 2, 1);
            emit(block, makeRef<WS>(), 2, 0);
            block.pushValue(distance(top, end, false));
            emit(block, makeRef<JMPR>(), 1, 0);
            block.placeLabel(end);
            break;
        }
        }
    }
}

TEST(RandomPrograms, LeaveTheSameStackPlainAndOptimised) {
    int shorter = 0;
    for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
        std::vector<Item> program = Generator(seed).program();
        std::vector<std::int32_t> expected;
        evaluate(program, expected);

        std::size_t sizes[2];
        for (bool optimise : {false, true}) {
            // Stays in force for generating and encoding, and puts the flag back at the end of
            // each pass, also when an assertion leaves the test early.
            OptimiseScope scope(optimise);
            CodeBlock block(true);
            generate(program, block);
            // A depth known without running the code can match the evaluated stack because both
            // ways through each jump end equally deep.
            ASSERT_EQ(block.depth(), static_cast<std::int32_t>(expected.size())) << "seed " << seed;
            std::vector<std::uint8_t> code = bytesOf(block.encode());
            sizes[optimise] = code.size();
            StackModel model;
            ASSERT_EQ(model.run(code), "") << "seed " << seed << (optimise ? " optimised" : " plain");
            ASSERT_EQ(model.stack, expected) << "seed " << seed << (optimise ? " optimised" : " plain");
        }
        EXPECT_LE(sizes[1], sizes[0]) << "seed " << seed;
        shorter += sizes[1] < sizes[0];
    }
    EXPECT_GT(shorter, 1000) << "optimising should usually shorten the code";
}


// The instructions one token each, every pushed value a token of its own, so
// that the compiler's pushes and the decoded ones compare whatever their
// encodings.
std::vector<std::string> tokens(const std::vector<Ref<Instruction>>& instructions) {
    std::vector<std::string> list;
    for (const Ref<Instruction>& instruction : instructions) {
        // The compiler's pushes hold PushValue objects, the decoded ones plain numbers. One push
        // of 1 2 3 gives the same tokens as a push of 1 followed by a push of 2 3.
        if (Ref<PushInstruction> push = instruction.as<PushInstruction>()) {
            for (const Ref<PushValue>& value : push->values()) list.push_back("push " + std::to_string(value->value()));
        } else if (const std::vector<std::int32_t>* values = pushedValues(*instruction)) {
            for (std::int32_t value : *values) list.push_back("push " + std::to_string(value));
        } else {
            list.push_back(std::to_string(instruction->opcode()));
        }
    }
    return list;
}

TEST(RandomPrograms, DecodeIntoTheirInstructionsAndRunOnTheInterpreter) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::vector<Item> program = Generator(seed).program();
        std::vector<std::int32_t> expected;
        evaluate(program, expected);
        for (bool optimise : {false, true}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (optimise ? " optimised" : " plain"));
            OptimiseScope scope(optimise);
            CodeBlock block(true);
            generate(program, block);
            Ref<OpenType::ByteBuffer> code = block.encode();
            std::vector<Ref<Instruction>> decoded = decodeInstructions(*code, "prep");
            // encode() has run by now. The pushed values include jump distances, which depend on
            // how long the code between their markers came out.
            ASSERT_EQ(tokens(decoded), tokens(block.instructions()));

            interpreter_testing::TestMachine machine;
            // The interpreter is given the decoded instructions, not the block's own, so the run
            // checks the decoder's result as well.
            machine.loadProgram(Machine::CvtProgram, makeRef<InstructionSequence>(decoded));
            machine.run(1000000);
            ASSERT_EQ(machine.stack(), expected);
        }
    }
}

}  // namespace
