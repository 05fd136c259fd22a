/*
 * Checks which zone and reference point settings the built-in functions emit, and which they leave
 * out because the block knows they are already in force. Builtins picks a function by name and
 * argument types and lets it emit into a CodeBlock, which carries its knowledge from one call to
 * the next. Constant arguments make a setting known; StorageRead and UserCall supply values known
 * only at run time, and UserCall also makes the block forget the graphics state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "StackModel.h"
#include "codegen/CodeBlock.h"
#include "instructions/Instructions.h"
#include "lang/ConstantExpression.h"
#include "parser/BuiltinFunction.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Arguments = std::vector<Ref<Expression>>;

const Position internal{nullptr, 0, 0};

Ref<Expression> u(std::int32_t value) {
    return makeRef<ConstantExpression>(nullptr, internal, Type::UInt, value);
}

// A fixed constant from its 26.6 bits.
Ref<Expression> f(std::int32_t bits) {
    return makeRef<ConstantExpression>(nullptr, internal, Type::Fixed, bits);
}

// A read of a variable in storage: code that is not a push.
class StorageRead : public Expression {
public:
    StorageRead(std::int32_t index, Type type) : Expression(nullptr, internal), index_(index), type_(type) {}
    Type type() const { return type_; }
    void generate(CodeBlock& block, bool wantResult) override {
        // Reading has no side effect, so an unwanted result needs no code.
        if (!wantResult) return;
        block.pushConstant(index_);
        block.append(makeRef<RS>());
        block.stackEffect(1, 1);
    }

private:
    std::int32_t index_;
    Type type_;
};

// A call of a user function that returns a point: anything may happen to
// the graphics state in it.
class UserCall : public Expression {
public:
    explicit UserCall(std::int32_t number) : Expression(nullptr, internal), number_(number) {}
    void generate(CodeBlock& block, bool wantResult) override {
        block.pushConstant(number_);
        block.append(makeRef<CALL>());
        // CALL takes the function number and leaves the returned point, so the depth stays the
        // same, and the point needs a POP when nobody wants it.
        block.stackEffect(1, 1);
        // This has to follow the CALL, so that settings emitted later do not rely on what held
        // before it.
        block.forgetGraphicsState();
        if (!wantResult) {
            block.append(makeRef<POP>());
            block.stackEffect(1, 0);
        }
    }

private:
    std::int32_t number_;
};

// Anything but the two classes tested here counts as UInt, which lets a UserCall pass as a point
// or a zone.
Type typeOf(const Expression& e) {
    if (auto constant = dynamic_cast<const ConstantExpression*>(&e)) return constant->type();
    if (auto read = dynamic_cast<const StorageRead*>(&e)) return read->type();
    return Type::UInt;
}

// The built-ins, looked up as a call with these arguments would be.
class Builtins {
public:
    Builtins() : functions_(createBuiltinFunctions(nullptr, internal)) {}

    void call(CodeBlock& block, const char* name, const Arguments& arguments) const {
        for (const Ref<FunctionDeclaration>& function : functions_) {
            if (function->name().toStd() != name || function->parameters().size() != arguments.size())
                continue;
            // Types must match exactly, with no conversion, and the first match emits the call.
            // Without a match the test fails and nothing is emitted.
            bool matches = true;
            for (std::size_t i = 0; i < arguments.size(); ++i)
                matches = matches && typeOf(*arguments[i]) == function->parameters()[i].type;
            if (matches) return function->emitCall(block, arguments);
        }
        ADD_FAILURE() << "no built-in " << name;
    }

private:
    std::vector<Ref<FunctionDeclaration>> functions_;
};

// Objects at namespace scope are initialised in order within a file, so internal has to stay above
// this line.
const Builtins builtins;

Bytes code(bool glyph, bool optimise, const std::function<void(CodeBlock&)>& calls) {
    OptimiseScope scope(optimise);
    CodeBlock block(glyph);
    calls(block);
    return bytesOf(block.encode());
}

void touchTwice(CodeBlock& block) {
    builtins.call(block, "touch", {u(1), u(5)});
    builtins.call(block, "touch", {u(1), u(6)});
}

TEST(GraphicsState, SettingsInForceAreLeftOutOnlyWhenOptimising) {
    // In a merged push the operands of the later call lie deepest: with 6, 5 the first MDAP (0x2E)
    // pops 5 and the second pops 6. In a function body no setting is known at first, so the first
    // touch pushes 1 for SZP0 (0x13) and the second relies on it. The plain cases set the zones
    // passed as arguments on every call, even in a glyph.
    struct {
        const char* what;
        bool glyph;
        bool optimise;
        std::function<void(CodeBlock&)> calls;
        Bytes expected;
    } cases[] = {
        {"two touches at the start of a glyph", true, true, touchTwice, {0xB1, 6, 5, 0x2E, 0x2E}},
        {"two touches in a function body", false, true, touchTwice, {0xB2, 6, 5, 1, 0x13, 0x2E, 0x2E}},
        {"two touches, plain", false, false, touchTwice,
         {0xB0, 5, 0xB0, 1, 0x13, 0x2E, 0xB0, 6, 0xB0, 1, 0x13, 0x2E}},
        {"getDistance in a glyph, plain", true, false,
         [](CodeBlock& b) { builtins.call(b, "getDistance", {u(1), u(4), u(1), u(9)}); },
         {0xB0, 9, 0xB0, 4, 0xB0, 1, 0xB0, 1, 0x14, 0x13, 0x49}},
        {"getDistance in a glyph", true, true,
         [](CodeBlock& b) { builtins.call(b, "getDistance", {u(1), u(4), u(1), u(9)}); }, {0xB1, 9, 4, 0x49}},
        {"deltaP1", true, true, [](CodeBlock& b) { builtins.call(b, "deltaP1", {u(12), u(0x37)}); },
         {0xB2, 55, 12, 1, 0x5D}},
        // A zone number is compared in 16 bits: 65535, built with MUL and
        // ADD, was kept as -1.
        {"zone 65535 twice", true, true,
         [](CodeBlock& b) {
             builtins.call(b, "touch", {u(65535), u(5)});
             builtins.call(b, "touch", {u(65535), u(6)});
         },
         {0xB3, 6, 5, 255, 255, 0xB8, 0x40, 0x00, 0x63, 0x60, 0x13, 0x2E, 0x2E}},
        // The value of a variable is never known: read and set every time.
        {"a variable zone", true, true,
         [](CodeBlock& b) {
             // Both slot numbers go into the first push, but each RS (0x43) stays next to the SZP0
             // that takes its value.
             builtins.call(b, "touch", {makeRef<StorageRead>(0, Type::UInt), u(5)});
             builtins.call(b, "touch", {makeRef<StorageRead>(0, Type::UInt), u(6)});
         },
         {0xB3, 6, 0, 5, 0, 0x43, 0x13, 0x2E, 0x43, 0x13, 0x2E}},
    };
    for (auto& c : cases) EXPECT_EQ(code(c.glyph, c.optimise, c.calls), c.expected) << c.what;

    OptimiseScope scope(true);
    CodeBlock block(true);
    builtins.call(block, "touch", {makeRef<StorageRead>(0, Type::UInt), u(5)});
    // zp0 was known as 1 until the variable went into it. Keeping the old value would let a later
    // touch in zone 1 drop an SZP0 it needs.
    EXPECT_FALSE(block.knowledge(GraphicsStateSlot::zp0).known);
}

TEST(GraphicsState, ZonePointersOfTheGlyphZoneAreSetOnlyWhenNotKnown) {
    // flipPoint takes no zone argument but works through zp0, so after a touch in zone 0 it has to
    // set zone 1 again by itself.
    auto flipAfterTouch = [](CodeBlock& b) {
        builtins.call(b, "touch", {u(0), u(2)});
        builtins.call(b, "flipPoint", {u(5)});
    };
    // The touch changes zp0 only. IUP depends on zp2, still known as 1, so no setting is needed
    // before 0x31.
    auto interpolateAfterTouch = [](CodeBlock& b) {
        builtins.call(b, "touch", {u(0), u(3)});
        builtins.call(b, "interpolateX", {});
    };
    for (bool optimise : {false, true}) {
        SCOPED_TRACE(optimise);
        // For a zone that is not an argument, the block's knowledge decides in both modes, so even
        // plain code leaves the setting out here.
        EXPECT_EQ(code(true, optimise, [](CodeBlock& b) { builtins.call(b, "flipPoint", {u(5)}); }),
                  (Bytes{0xB0, 5, 0x80}));
        EXPECT_EQ(code(true, optimise, [](CodeBlock& b) { builtins.call(b, "interpolateX", {}); }),
                  Bytes{0x31});
        EXPECT_EQ(code(false, optimise, [](CodeBlock& b) { builtins.call(b, "interpolateY", {}); }),
                  (Bytes{0xB0, 1, 0x15, 0x30}));
    }
    EXPECT_EQ(code(true, false, flipAfterTouch),
              (Bytes{0xB0, 2, 0xB0, 0, 0x13, 0x2E, 0xB0, 5, 0xB0, 1, 0x13, 0x80}));
    EXPECT_EQ(code(true, true, flipAfterTouch), (Bytes{0xB3, 5, 1, 2, 0, 0x13, 0x2E, 0x13, 0x80}));
    EXPECT_EQ(code(true, true, interpolateAfterTouch), (Bytes{0xB1, 3, 0, 0x13, 0x2E, 0x31}));
}

TEST(GraphicsState, AnRP0SettingFoldsIntoTheMoveJustBefore) {
    auto twoMoves = [](const Ref<Expression>& secondDistance) {
        return [secondDistance](CodeBlock& b) {
            builtins.call(b, "moveDistance", {u(1), u(3), u(1), u(7), f(32)});
            builtins.call(b, "moveDistance", {u(1), u(7), u(1), u(9), secondDistance});
        };
    };
    // The second move starts from point 7, which the first one has just moved. MSIRP[1] (0x3B)
    // makes 7 the new rp0 by itself, which saves a push of 7 and an SRP0 (0x10).
    EXPECT_EQ(code(true, true, twoMoves(f(32))), (Bytes{0xB4, 9, 32, 7, 32, 3, 0x10, 0x3B, 0x3A}));
    // The read of the variable comes between the two moves.
    EXPECT_EQ(code(true, true, twoMoves(makeRef<StorageRead>(0, Type::Fixed))),
              (Bytes{0xB4, 9, 0, 7, 32, 3, 0x10, 0x3A, 0x43, 0xB0, 7, 0x10, 0x3A}));
    // Plain code never folds.
    EXPECT_EQ(code(true, false, twoMoves(f(32))),
              (Bytes{0xB0, 7, 0xB0, 32, 0xB0, 1, 0xB0, 1, 0xB0, 3, 0x10, 0x14, 0x13, 0x3A, 0xB0, 9, 0xB0, 32,
                     0xB0, 1, 0xB0, 1, 0xB0, 7, 0x10, 0x14, 0x13, 0x3A}));

    // Direct and indirect relative moves take the flag 16; in a function body
    // the zones are set once, and then rp0 from the first move's point.
    EXPECT_EQ(code(false, true,
                   [](CodeBlock& b) {
                       builtins.call(b, "moveDistanceGrey", {u(0), u(3), u(0), u(7)});
                       builtins.call(b, "moveDistanceRoundBlack", {u(0), u(7), u(0), u(9), u(2)});
                       // zp0 still holds 0 from the first move, so the touch adds only its point
                       // and MDAP.
                       builtins.call(b, "touch", {u(0), u(9)});
                   }),
              (Bytes{0xB6, 9, 9, 2, 7, 0, 0, 3, 0x10, 0x14, 0x13, 0xD0, 0xE5, 0x2E}));

    // Only the point the move just made rp0-able folds; another one is set.
    EXPECT_EQ(code(true, true,
                   [](CodeBlock& b) {
                       builtins.call(b, "moveDistanceGrey", {u(1), u(3), u(1), u(7)});
                       // rp0 must be 8 here and not the 7 just moved, so the move stays 0xC0
                       // without the flag and an SRP0 follows.
                       builtins.call(b, "align", {u(1), u(8), u(1), u(9)});
                   }),
              (Bytes{0xB3, 9, 8, 7, 3, 0x10, 0xC0, 0x10, 0x3C}));
}

TEST(GraphicsState, KnowledgeIsDroppedAtLabelsAndAfterUserCalls) {
    auto touchAround = [](const std::function<void(CodeBlock&)>& between) {
        return [between](CodeBlock& b) {
            builtins.call(b, "touch", {u(1), u(5)});
            between(b);
            builtins.call(b, "touch", {u(1), u(6)});
        };
    };
    EXPECT_EQ(code(true, true, touchAround([](CodeBlock& b) { b.placeLabel(); })),
              (Bytes{0xB0, 5, 0x2E, 0xB1, 6, 1, 0x13, 0x2E}));
    // Unlike a label, a call does not stop pushes from merging: 6 and 1 still join the first push,
    // but SZP0 itself comes after CALL and POP.
    EXPECT_EQ(code(true, true, touchAround([](CodeBlock& b) { UserCall(0).generate(b, false); })),
              (Bytes{0xB3, 6, 1, 0, 5, 0x2E, 0x2B, 0x21, 0x13, 0x2E}));
}

// A reference point computed by a user function: the call may change zone
// pointers that were in force before it, so they are set again after it.
TEST(GraphicsState, SettingsLeftOutAreRestoredWhenAnArgumentChangesThem) {
    OptimiseScope scope(true);
    CodeBlock block(true);
    // Both zones are in force when the arguments begin, so they are left out at first. The call
    // ends that, and 1, 1 are pushed above its result; SZP2 (0x15) and SZP0 (0x13) take them off
    // before SRP1 (0x11) uses the result.
    builtins.call(block, "shiftPoint", {u(1), makeRef<UserCall>(0), u(1), u(5)});
    EXPECT_EQ(bytesOf(block.encode()), (Bytes{0xB1, 5, 0, 0x2B, 0xB1, 1, 1, 0x15, 0x13, 0x11, 0x33}));
    EXPECT_TRUE(block.knowledge(GraphicsStateSlot::zp0).known);
    EXPECT_TRUE(block.knowledge(GraphicsStateSlot::zp2).known);
    // rp1 now holds a run-time value, and zp1 was forgotten in the call and not set again.
    EXPECT_FALSE(block.knowledge(GraphicsStateSlot::rp1).known);
    EXPECT_FALSE(block.knowledge(GraphicsStateSlot::zp1).known);

    // An rp0 folded into the previous move is set again after the call.
    CodeBlock moves(true);
    builtins.call(moves, "moveDistanceGrey", {u(1), u(3), u(1), u(7)});
    // Here the call gives the second zone. The fold into 0xD0 is done before the call is
    // generated, so it stays, and SRP0 sets point 7 a second time afterwards.
    builtins.call(moves, "align", {u(1), u(7), makeRef<UserCall>(0), u(9)});
    EXPECT_EQ(bytesOf(moves.encode()),
              (Bytes{0xB3, 9, 0, 7, 3, 0x10, 0xD0, 0x2B, 0xB1, 1, 7, 0x10, 0x13, 0x14, 0x3C}));
}

}  // namespace
