/*
 * Defines the language's TrueType functions as data plus one shared code path. Each function holds
 * a signature and a recipe, fixed when it is constructed, and a makeInstruction that picks the
 * opcode variant. For a call, emitCall reads the recipe and adds operands, state settings and the
 * instruction to the block, then tells the block what changed. createBuiltinFunctions constructs
 * the whole set for one program scope. A recipe and its instruction variant have to agree: a flag
 * that makes the instruction read rp1 in zp0 needs a recipe that fills rp1 and zp0.
 */
#include "codegen/BuiltinFunctions.h"

#include <cstddef>
#include <utility>

#include "instructions/Instructions.h"
#include "lang/Expression.h"

BuiltinFunction::BuiltinFunction(Scope* program, const Position& internal, const util::String& name,
                                 Type result, const std::vector<Type>& parameterTypes, Recipe recipe)
    : FunctionDeclaration(program, internal, name, result,
                          [&] {
                              // The base class needs the complete parameter list, so it is built
                              // inside the initializer. Only parameterTypes is read here, because
                              // recipe_ is not yet constructed at this point.
                              std::vector<Parameter> parameters;
                              for (Type type : parameterTypes) parameters.push_back({type, {}});
                              return parameters;
                          }()),
      recipe_(std::move(recipe)) {}

// Makes no check of argument count or types. It relies on the call having been matched to the
// signature, since a recipe number beyond the arguments is treated as absent.
void BuiltinFunction::emitCall(CodeBlock& block, const std::vector<Ref<Expression>>& arguments) {
    auto argument = [&](int number) {
        // Recipe numbers count from 1 and the vector from 0, so number 2 reads arguments[1]. Zero,
        // or a number past the end, gives a null Ref.
        return number > 0 && static_cast<std::size_t>(number) <= arguments.size() ? arguments[number - 1]
                                                                                  : Ref<Expression>();
    };
    // Operands come before the settings because an operand can itself be a call that changes the
    // same state. In setCoordinate(z, p, getCoordinate(w, q)) both functions use zp2; if zp2 were
    // set to z first, the inner call would leave it at w.
    for (int number : recipe_.pushed)
        if (Ref<Expression> value = argument(number)) value->generate(block, true);
    // The count is pushed after the pair because a DELTA instruction pops it first to learn how
    // many pairs follow.
    if (recipe_.pushesOnePair) block.pushConstant(1);
    block.setReferences(argument(recipe_.zp0), argument(recipe_.zp1), argument(recipe_.zp2),
                        argument(recipe_.rp0), argument(recipe_.rp1), argument(recipe_.rp2));
    // Zone 1 is the glyph zone in TrueType; zone 0 is the twilight zone. This comes after
    // setReferences so that it has the last word on that pointer.
    if (recipe_.glyphZone) block.setGraphicsState(*recipe_.glyphZone, 1);
    // The settings above have to precede this, as the instruction reads the zone pointers and
    // reference points when it executes.
    block.append(makeInstruction());
    if (recipe_.stack) block.stackEffect(recipe_.stack->pops, recipe_.stack->pushes);
    // Recorded after the instruction, since these are the values it leaves behind. Doing this
    // before setReferences would describe a state that does not hold yet.
    block.recordReferences(argument(recipe_.recordRp0), argument(recipe_.recordRp1),
                           argument(recipe_.recordRp2));
    // Zero means the instruction has no variant that also sets rp0. Otherwise the block gets the
    // moved point and the opcode distance to that variant: 1 for moveDistance, 16 for the
    // moveDistance functions named after a distance type.
    if (recipe_.movedPoint != 0) block.noteRP0Flag(argument(recipe_.movedPoint), recipe_.rp0Increment);
}

bool BuiltinFunction::dropUnreferenced() { return false; }

// The pointer form of dynamic_cast gives null for another kind of function instead of throwing.
bool isBuiltinFunction(const FunctionDeclaration& function) {
    return dynamic_cast<const BuiltinFunction*>(&function) != nullptr;
}

namespace {

// Short names for the signatures below, where a row reads as result type, then parameter types.
constexpr Type U = Type::UInt;
constexpr Type I = Type::Int;
constexpr Type F = Type::Fixed;
constexpr Type B = Type::Bool;
constexpr Type V = Type::Void;

using Recipe = BuiltinFunction::Recipe;
using StackEffect = BuiltinFunction::StackEffect;

// A row whose instruction has no variants.
template <class Op>
class PlainFunction final : public BuiltinFunction {
public:
    using BuiltinFunction::BuiltinFunction;

protected:
    // Op is built without arguments, so this template suits only instruction classes that can be
    // made that way.
    Ref<Instruction> makeInstruction() const override { return makeRef<Op>(); }
};

// The vector an instruction sets, which also names the function.
enum class Vector { Both, Projection, Freedom, DualProjection };

// Gives the middle part of a function name; the constructors put "set" before it and a suffix such
// as "X" or "Perp" after it.
const char* vectorName(Vector vector) {
    switch (vector) {
        case Vector::Both: return "Vectors";
        case Vector::Projection: return "Projection";
        case Vector::Freedom: return "Freedom";
        case Vector::DualProjection: return "DualProjection";
    }
    // Each enumerator has returned by now; this gives a result for a value outside the
    // enumeration.
    return "";
}

// setVectorsY ... setFreedomX: a vector along an axis.
class AxisVectorFunction final : public BuiltinFunction {
public:
    // The name is built from the parameters, not the members, because the base class is
    // constructed before vector_ and xAxis_. Both with xAxis false gives "setVectorsY". The empty
    // recipe means no operands, no settings and no stack effect.
    AxisVectorFunction(Scope* program, const Position& internal, Vector vector, bool xAxis)
        : BuiltinFunction(program, internal, util::String("set") + vectorName(vector) + (xAxis ? "X" : "Y"),
                          V, {}, {}),
          vector_(vector), xAxis_(xAxis) {}

protected:
    Ref<Instruction> makeInstruction() const override {
        // Both takes the last return. DualProjection would end there too, so it must not be passed
        // to this class; the list below passes only the other three.
        if (vector_ == Vector::Projection) return makeRef<SPVTCA>(xAxis_);
        if (vector_ == Vector::Freedom) return makeRef<SFVTCA>(xAxis_);
        return makeRef<SVTCA>(xAxis_);
    }

private:
    Vector vector_;
    bool xAxis_;
};

// setFreedom(zone, point, zone, point) and its kin: a vector along the line
// through two points, or perpendicular to it.
class LineVectorFunction final : public BuiltinFunction {
public:
    // For setFreedom(z1, p1, z2, p2) the pushes are p2, then p1, so p1 is popped first. The
    // instruction looks up the first point popped in zp2 and the second in zp1, hence zp2 = z1 and
    // zp1 = z2. Swapping either pair alone would look up the points in the wrong zones.
    LineVectorFunction(Scope* program, const Position& internal, Vector vector, bool perpendicular)
        : BuiltinFunction(program, internal,
                          util::String("set") + vectorName(vector) + (perpendicular ? "Perp" : ""), V,
                          {U, U, U, U}, {.pushed = {4, 2}, .zp1 = 3, .zp2 = 1, .stack = StackEffect{2, 0}}),
          vector_(vector), perpendicular_(perpendicular) {}

protected:
    Ref<Instruction> makeInstruction() const override {
        // Freedom takes the last return, and so would Both, which the list below does not pass
        // here.
        if (vector_ == Vector::Projection) return makeRef<SPVTL>(perpendicular_);
        if (vector_ == Vector::DualProjection) return makeRef<SDPVTL>(perpendicular_);
        return makeRef<SFVTL>(perpendicular_);
    }

private:
    Vector vector_;
    bool perpendicular_;
};

// setRoundHalf ... setRoundOff: the fixed round states.
class RoundStateFunction final : public BuiltinFunction {
public:
    // The values index the name table in stateName, so the order here and there must stay the
    // same.
    enum State { Half, Grid, Double, Down, Up, Off };

    RoundStateFunction(Scope* program, const Position& internal, State state)
        : BuiltinFunction(program, internal, util::String("setRound") + stateName(state), V, {}, {}),
          state_(state) {}

protected:
    Ref<Instruction> makeInstruction() const override {
        // Off leaves the switch and reaches the return below it, which also gives the function a
        // result for a value outside the enumeration.
        switch (state_) {
            case Half: return makeRef<RTHG>();
            case Grid: return makeRef<RTG>();
            case Double: return makeRef<RTDG>();
            case Down: return makeRef<RDTG>();
            case Up: return makeRef<RUTG>();
            case Off: break;
        }
        return makeRef<ROFF>();
    }

private:
    static const char* stateName(State state) {
        // One name for each State in declaration order: Half is 0 and Off is 5. There is no range
        // check, so a new state needs its name added here.
        static const char* const names[] = {"Half", "Grid", "Double", "Down", "Up", "Off"};
        return names[state];
    }

    State state_;
};

// Both variants are called "setCVT" and differ only in the type of the second parameter, which
// therefore decides the unit. The index is pushed first and the value last, because the
// instruction pops the value first.
class SetCVTFunction final : public BuiltinFunction {
public:
    // A fixed value is in pixels, an int one in font units.
    SetCVTFunction(Scope* program, const Position& internal, bool pixels)
        : BuiltinFunction(program, internal, "setCVT", V, {U, pixels ? F : I},
                          {.pushed = {1, 2}, .stack = StackEffect{2, 0}}),
          pixels_(pixels) {}

protected:
    // WCVTF has the rasterizer scale the value from font units, while WCVTP stores it as pixels; a
    // swap would still compile but write wrongly scaled values.
    Ref<Instruction> makeInstruction() const override {
        if (pixels_) return makeRef<WCVTP>();
        return makeRef<WCVTF>();
    }

private:
    bool pixels_;
};

// One instruction class serves both functions, with the flag choosing the direction. Nothing is
// pushed, so the recipe is empty.
class AutoFlipFunction final : public BuiltinFunction {
public:
    AutoFlipFunction(Scope* program, const Position& internal, bool on)
        : BuiltinFunction(program, internal, on ? "setAutoFlipOn" : "setAutoFlipOff", V, {}, {}), on_(on) {}

protected:
    Ref<Instruction> makeInstruction() const override { return makeRef<FLIPON>(on_); }

private:
    bool on_;
};

// Only the point, argument 2, goes on the stack; the zone, argument 1, reaches the instruction
// through zp2. One value is popped and one pushed, so a call leaves the stack one higher than
// before its operand was generated.
class GetCoordinateFunction final : public BuiltinFunction {
public:
    GetCoordinateFunction(Scope* program, const Position& internal, bool original)
        : BuiltinFunction(program, internal, original ? "getCoordinateOrig" : "getCoordinate", F, {U, U},
                          {.pushed = {2}, .zp2 = 1, .stack = StackEffect{1, 1}}),
          original_(original) {}

protected:
    Ref<Instruction> makeInstruction() const override { return makeRef<GC>(original_); }

private:
    bool original_;
};

// Arguments come as zone and point pairs. The first pair uses zp1 and its point is pushed last;
// the second uses zp0 and its point is pushed first. Two points are popped and one distance is
// pushed.
class GetDistanceFunction final : public BuiltinFunction {
public:
    GetDistanceFunction(Scope* program, const Position& internal, bool original)
        : BuiltinFunction(program, internal, original ? "getDistanceOrig" : "getDistance", F, {U, U, U, U},
                          {.pushed = {4, 2}, .zp0 = 3, .zp1 = 1, .stack = StackEffect{2, 1}}),
          original_(original) {}

protected:
    Ref<Instruction> makeInstruction() const override { return makeRef<MD>(original_); }

private:
    bool original_;
};

// The instruction pops the high end of the range first, so argument 1 is the low point and
// argument 2 the high one. The two variants are separate instruction classes, not a flag.
class FlipRangeFunction final : public BuiltinFunction {
public:
    FlipRangeFunction(Scope* program, const Position& internal, bool on)
        : BuiltinFunction(program, internal, on ? "flipRangeOn" : "FlipRangeOff", V, {U, U},
                          {.pushed = {1, 2}, .stack = StackEffect{2, 0}}),
          on_(on) {}

protected:
    Ref<Instruction> makeInstruction() const override {
        if (on_) return makeRef<FLIPRGON>();
        return makeRef<FLIPRGOFF>();
    }

private:
    bool on_;
};

// shiftPoint(zone, reference, zone, point): by the last move of rp1 in zp0.
class ShiftPointFunction final : public BuiltinFunction {
public:
    // The instruction repeats for as many points as the loop variable says. The recipe supplies
    // one point and counts one pop, so it holds only while that variable has its default of 1.
    ShiftPointFunction(Scope* program, const Position& internal)
        : BuiltinFunction(program, internal, "shiftPoint", V, {U, U, U, U},
                          {.pushed = {4}, .zp0 = 1, .zp2 = 3, .rp1 = 2, .stack = StackEffect{1, 0}}) {}

protected:
    // True selects rp1 in zp0 as the reference, matching the recipe's rp1 and zp0. False would
    // read rp2 in zp1, which this recipe does not set.
    Ref<Instruction> makeInstruction() const override { return makeRef<SHP>(true); }
};

// shiftContour and shiftZone(zone, reference, contour or zone): by the last
// move of rp2 in zp1.
class ShiftContourFunction final : public BuiltinFunction {
public:
    ShiftContourFunction(Scope* program, const Position& internal, bool zone)
        : BuiltinFunction(program, internal, zone ? "shiftZone" : "shiftContour", V, {U, U, U},
                          {.pushed = {3}, .zp1 = 1, .rp2 = 2, .stack = StackEffect{1, 0}}),
          zone_(zone) {}

protected:
    // False selects rp2 in zp1 as the reference, the two settings the recipe makes. With true the
    // instruction would read rp1 in zp0 instead.
    Ref<Instruction> makeInstruction() const override {
        if (zone_) return makeRef<SHZ>(false);
        return makeRef<SHC>(false);
    }

private:
    bool zone_;
};

// touch and roundPoint(zone, point); the point becomes rp0 and rp1.
class TouchFunction final : public BuiltinFunction {
public:
    // The instruction sets rp0 and rp1 to the point but leaves rp2 alone, so recordRp2 stays 0.
    // After touch(z, p), a following move that measures from p finds rp0 already right.
    TouchFunction(Scope* program, const Position& internal, bool round)
        : BuiltinFunction(program, internal, round ? "roundPoint" : "touch", V, {U, U},
                          {.pushed = {2},
                           .zp0 = 1,
                           .stack = StackEffect{1, 0},
                           .recordRp0 = 2,
                           .recordRp1 = 2}),
          round_(round) {}

protected:
    Ref<Instruction> makeInstruction() const override { return makeRef<MDAP>(round_); }

private:
    bool round_;
};

// moveDistance(zone, reference, zone, point, distance).
class MoveByDistanceFunction final : public BuiltinFunction {
public:
    // The distance is pushed last because it is popped first. Afterwards rp1 holds the old rp0,
    // argument 2, and rp2 the moved point, argument 4. rp0 itself is unchanged, so recordRp0 stays
    // 0.
    MoveByDistanceFunction(Scope* program, const Position& internal)
        : BuiltinFunction(program, internal, "moveDistance", V, {U, U, U, U, F},
                          {.pushed = {4, 5},
                           .zp0 = 1,
                           .zp1 = 3,
                           .rp0 = 2,
                           .stack = StackEffect{2, 0},
                           .recordRp1 = 2,
                           .recordRp2 = 4,
                           .movedPoint = 4,
                           .rp0Increment = 1}) {}

protected:
    // False leaves rp0 at the reference point, as the recipe states. True would move it to the
    // moved point and make the recorded state wrong.
    Ref<Instruction> makeInstruction() const override { return makeRef<MSIRP>(false); }
};

// movePoint and movePointRound(zone, point, control value); the point
// becomes rp0 and rp1.
class MovePointFunction final : public BuiltinFunction {
public:
    // The control value index is pushed after the point, since it is popped first.
    MovePointFunction(Scope* program, const Position& internal, bool round)
        : BuiltinFunction(program, internal, round ? "movePointRound" : "movePoint", V, {U, U, U},
                          {.pushed = {2, 3},
                           .zp0 = 1,
                           .stack = StackEffect{2, 0},
                           .recordRp0 = 2,
                           .recordRp1 = 2}),
          round_(round) {}

protected:
    // The flag turns on the control value cut-in test as well as rounding, so movePoint goes to
    // the control value without either.
    Ref<Instruction> makeInstruction() const override { return makeRef<MIAP>(round_); }

private:
    bool round_;
};

// The distance types in the order the names come: white, grey, black.
constexpr std::uint8_t distanceTypes[] = {2, 0, 1};

const char* distanceTypeName(std::uint8_t distanceType) {
    // Indexed by the distance type bits of the TrueType opcodes: 0 grey, 1 black, 2 white. The
    // order differs from distanceTypes, which sets only the order of declaration.
    static const char* const names[] = {"Grey", "Black", "White"};
    return distanceType < 3 ? names[distanceType] : "";
}

// moveDistance...(zone, reference, zone, point) and, with a control value
// index as a fifth argument, the indirect variant. The set-RP0 flag is left
// clear for the optimiser to set when the next call wants this point as rp0.
class MoveRelativeFunction final : public BuiltinFunction {
public:
    // The direct and indirect variants share a name and are told apart by having four or five
    // parameters. The indirect one pushes the control value index last and pops two values instead
    // of one. Both leave rp1 at the reference, argument 2, and rp2 at the moved point, argument 4.
    MoveRelativeFunction(Scope* program, const Position& internal, bool indirect, bool minimumDistance,
                         bool round, std::uint8_t distanceType)
        : BuiltinFunction(program, internal, nameFor(minimumDistance, round, distanceType), V,
                          indirect ? std::vector<Type>{U, U, U, U, U} : std::vector<Type>{U, U, U, U},
                          {.pushed = indirect ? std::vector<int>{4, 5} : std::vector<int>{4},
                           .zp0 = 1,
                           .zp1 = 3,
                           .rp0 = 2,
                           .stack = StackEffect{indirect ? 2 : 1, 0},
                           .recordRp1 = 2,
                           .recordRp2 = 4,
                           .movedPoint = 4,
                           .rp0Increment = 16}),
          indirect_(indirect),
          minimumDistance_(minimumDistance),
          round_(round),
          distanceType_(distanceType) {}

protected:
    // In the opcode, minimum distance adds 8, rounding adds 4 and the distance type adds 0 to 2.
    // Minimum distance, rounded, black is thus 8 + 4 + 1 = 13 above the base opcode. The first
    // flag is worth 16, the recipe's rp0Increment, and must be false here for adding 16 to select
    // the variant that sets rp0.
    Ref<Instruction> makeInstruction() const override {
        if (indirect_) return makeRef<MIRP>(false, minimumDistance_, round_, distanceType_);
        return makeRef<MDRP>(false, minimumDistance_, round_, distanceType_);
    }

private:
    // Static because it runs while the base class is being constructed, before any member here
    // exists. True, true and 2 give "moveDistanceMinDistRoundWhite"; whether the move is indirect
    // does not show in the name.
    static util::String nameFor(bool minimumDistance, bool round, std::uint8_t distanceType) {
        return util::String("moveDistance") + (minimumDistance ? "MinDist" : "") + (round ? "Round" : "") +
               distanceTypeName(distanceType);
    }

    bool indirect_;
    bool minimumDistance_;
    bool round_;
    std::uint8_t distanceType_;
};

// interpolateY and interpolateX act on the glyph zone.
class InterpolateUntouchedFunction final : public BuiltinFunction {
public:
    // With no parameters there is no zone argument to set zp2, so the recipe forces it to the
    // glyph zone. An earlier call may have left it at another zone.
    InterpolateUntouchedFunction(Scope* program, const Position& internal, bool xAxis)
        : BuiltinFunction(program, internal, xAxis ? "interpolateX" : "interpolateY", V, {},
                          {.glyphZone = GraphicsStateSlot::zp2}),
          xAxis_(xAxis) {}

protected:
    Ref<Instruction> makeInstruction() const override { return makeRef<IUP>(xAxis_); }

private:
    bool xAxis_;
};

// deltaP1(point, argument) ... deltaC3(control value, argument): one pair.
class DeltaFunction final : public BuiltinFunction {
public:
    // deltaP1(7, 40) pushes 40, then 7, then the count 1. The instruction pops the count, the
    // point and the argument, which makes the three pops recorded.
    DeltaFunction(Scope* program, const Position& internal, bool controlValues, int n)
        : BuiltinFunction(program, internal,
                          util::String("delta") + (controlValues ? "C" : "P") + util::String::fromInt(n),
                          V, {U, U}, {.pushed = {2, 1}, .pushesOnePair = true, .stack = StackEffect{3, 0}}),
          controlValues_(controlValues), n_(n) {}

protected:
    // The number n, from 1 to 3, selects one of the three instructions of each family; each covers
    // its own range of sizes above the delta base.
    Ref<Instruction> makeInstruction() const override {
        if (controlValues_) return makeRef<DELTAC>(n_);
        return makeRef<DELTAP>(n_);
    }

private:
    bool controlValues_;
    int n_;
};

// roundWhite ... compensateBlack: a distance of a type, rounded or only
// compensated.
class RoundValueFunction final : public BuiltinFunction {
public:
    // The value is replaced on the stack, one pop and one push. The distance type selects the
    // engine compensation, which both instructions apply; only ROUND then applies the current
    // round state.
    RoundValueFunction(Scope* program, const Position& internal, bool compensate, std::uint8_t distanceType)
        : BuiltinFunction(program, internal,
                          util::String(compensate ? "compensate" : "round") + distanceTypeName(distanceType),
                          F, {F}, {.pushed = {1}, .stack = StackEffect{1, 1}}),
          compensate_(compensate), distanceType_(distanceType) {}

protected:
    Ref<Instruction> makeInstruction() const override {
        if (compensate_) return makeRef<NROUND>(distanceType_);
        return makeRef<ROUND>(distanceType_);
    }

private:
    bool compensate_;
    std::uint8_t distanceType_;
};

// Recipes shared by many rows.
const Recipe popsNothing{};
// These shared recipes are filled in during static initialization, so createBuiltinFunctions must
// not run from the initializer of a static object in another source file. Each function keeps its
// own copy.
const Recipe popsOne{.pushed = {1}, .stack = StackEffect{1, 0}};
// Arguments are pushed in source order, so the second is popped first. For setFreedom(x, y) that
// is y, then x, as the instruction expects.
const Recipe popsTwo{.pushed = {1, 2}, .stack = StackEffect{2, 0}};
const Recipe pushesOne{.stack = StackEffect{0, 1}};
const Recipe mapsOne{.pushed = {1}, .stack = StackEffect{1, 1}};
// Operand order as in popsTwo, with one result left in place of the two operands.
const Recipe mapsTwo{.pushed = {1, 2}, .stack = StackEffect{2, 1}};

// Collects the built-ins in order, all at the internal position.
class BuiltinList {
public:
    BuiltinList(Scope* program, const Position& internal) : program_(program), internal_(internal) {}

    // The flags follow the scope and position into the constructor of Function, so their number,
    // order and types have to fit it.
    template <class Function, class... Flags>
    void add(Flags... flags) {
        functions_.push_back(makeRef<Function>(program_, internal_, flags...));
    }
    // For functions fully described by a signature and a recipe; anything with an opcode flag
    // needs a class of its own and goes through add.
    template <class Op>
    void plain(const char* name, Type result, const std::vector<Type>& parameters, const Recipe& recipe) {
        functions_.push_back(
            makeRef<PlainFunction<Op>>(program_, internal_, name, result, parameters, recipe));
    }

    // Moves the list out, so it is to be called once, after the last addition.
    std::vector<Ref<FunctionDeclaration>> take() { return std::move(functions_); }

private:
    Scope* program_;
    Position internal_;
    std::vector<Ref<FunctionDeclaration>> functions_;
};

}  // namespace

// Several names are declared more than once and must differ in their parameter types, because a
// call is resolved by both. A new row needs a signature not yet used under its name.
std::vector<Ref<FunctionDeclaration>> createBuiltinFunctions(Scope* program, const Position& internal) {
    BuiltinList list(program, internal);

    list.add<SetCVTFunction>(false);
    list.add<SetCVTFunction>(true);
    list.plain<RCVT>("getCVT", F, {U}, mapsOne);
    // Adds six functions, the Y form before the X form of each: setVectorsY, setVectorsX,
    // setProjectionY and so on.
    for (Vector vector : {Vector::Both, Vector::Projection, Vector::Freedom})
        for (bool xAxis : {false, true}) list.add<AxisVectorFunction>(vector, xAxis);
    // Adds six more, each plain form followed by its "Perp" form.
    for (Vector vector : {Vector::Freedom, Vector::Projection, Vector::DualProjection})
        for (bool perpendicular : {false, true}) list.add<LineVectorFunction>(vector, perpendicular);
    list.plain<SFVTPV>("setFreedomProjection", V, {}, popsNothing);
    // Shares its name with the four-parameter form above; here the two fixed values are the
    // vector's x and y components.
    list.plain<SFVFS>("setFreedom", V, {F, F}, popsTwo);
    list.plain<SPVFS>("setProjection", V, {F, F}, popsTwo);
    for (auto state : {RoundStateFunction::Half, RoundStateFunction::Grid, RoundStateFunction::Double,
                       RoundStateFunction::Down, RoundStateFunction::Up, RoundStateFunction::Off})
        list.add<RoundStateFunction>(state);
    list.plain<SROUND>("setRound", V, {U}, popsOne);
    list.plain<S45ROUND>("setRound45", V, {U}, popsOne);
    list.plain<SMD>("setMinDist", V, {F}, popsOne);
    list.plain<SCANCTRL>("setScanConversion", V, {U}, popsOne);
    list.plain<SCANTYPE>("setScanType", V, {U}, popsOne);
    list.plain<SCVTCI>("setCVTCutIn", V, {F}, popsOne);
    list.plain<SSW>("setSingleWidth", V, {F}, popsOne);
    list.plain<SSWCI>("setSingleWidthCutIn", V, {F}, popsOne);
    list.add<AutoFlipFunction>(false);
    list.add<AutoFlipFunction>(true);
    list.plain<SDB>("setDeltaBase", V, {U}, popsOne);
    list.plain<SDS>("setDeltaShift", V, {U}, popsOne);
    list.plain<MPPEM>("getPPEM", U, {}, pushesOne);
    list.plain<MPS>("getPointSize", U, {}, pushesOne);
    list.add<GetCoordinateFunction>(false);
    list.add<GetCoordinateFunction>(true);
    // The coordinate is pushed after the point because it is popped first; the zone goes through
    // zp2.
    list.plain<SCFS>("setCoordinate", V, {U, U, F}, {.pushed = {2, 3}, .zp2 = 1, .stack = StackEffect{2, 0}});
    list.add<GetDistanceFunction>(false);
    list.add<GetDistanceFunction>(true);
    // The function has no zone parameter, so the recipe forces zp0 to the glyph zone.
    list.plain<FLIPPT>("flipPoint", V, {U},
                       {.pushed = {1}, .glyphZone = GraphicsStateSlot::zp0, .stack = StackEffect{1, 0}});
    list.add<FlipRangeFunction>(false);
    list.add<FlipRangeFunction>(true);
    list.add<ShiftPointFunction>();
    list.add<ShiftContourFunction>(false);
    list.add<ShiftContourFunction>(true);
    // Overloads the four-parameter shiftPoint: this one shifts by an amount given in the call and
    // needs no reference point.
    list.plain<SHPIX>("shiftPoint", V, {U, U, F}, {.pushed = {2, 3}, .zp2 = 1, .stack = StackEffect{2, 0}});
    list.add<TouchFunction>(false);
    list.add<TouchFunction>(true);
    list.add<MoveByDistanceFunction>();
    list.add<MovePointFunction>(false);
    list.add<MovePointFunction>(true);
    // Two choices each for indirect, minimum distance and rounding, times three distance types,
    // make 24 functions under 12 names. The first is the direct moveDistanceWhite.
    for (bool indirect : {false, true})
        for (bool minimumDistance : {false, true})
            for (bool round : {false, true})
                for (std::uint8_t distanceType : distanceTypes)
                    list.add<MoveRelativeFunction>(indirect, minimumDistance, round, distanceType);
    // The reference, argument 2, is rp0 in zp0, and the point to align, argument 4, is looked up
    // in zp1.
    list.plain<ALIGNRP>("align", V, {U, U, U, U},
                        {.pushed = {4}, .zp0 = 1, .zp1 = 3, .rp0 = 2, .stack = StackEffect{1, 0}});
    // The arguments are a zone and two points for line A, the same for line B, then the zone and
    // number of the point to move. That point is pushed first, being popped last. Line A is read
    // through zp1, line B through zp0 and the moved point through zp2, so the zones are arguments
    // 1, 4 and 7.
    list.plain<ISECT>("intersection", V, {U, U, U, U, U, U, U, U},
                      {.pushed = {8, 2, 3, 5, 6}, .zp0 = 4, .zp1 = 1, .zp2 = 7, .stack = StackEffect{5, 0}});
    // Both points are operands, so no reference point is set. Argument 4 is popped first and
    // belongs to zp0; argument 2 belongs to zp1.
    list.plain<ALIGNPTS>("alignPoints", V, {U, U, U, U},
                         {.pushed = {2, 4}, .zp0 = 3, .zp1 = 1, .stack = StackEffect{2, 0}});
    // Three zone and point pairs: the first two become rp1 in zp0 and rp2 in zp1, and only the
    // last point is pushed, with its zone in zp2.
    list.plain<IP>("interpolate", V, {U, U, U, U, U, U},
                   {.pushed = {6},
                    .zp0 = 1,
                    .zp1 = 3,
                    .zp2 = 5,
                    .rp1 = 2,
                    .rp2 = 4,
                    .stack = StackEffect{1, 0}});
    list.plain<UTP>("untouch", V, {U, U}, {.pushed = {2}, .zp0 = 1, .stack = StackEffect{1, 0}});
    list.add<InterpolateUntouchedFunction>(false);
    list.add<InterpolateUntouchedFunction>(true);
    // Adds deltaP1 to deltaP3, then deltaC1 to deltaC3.
    for (bool controlValues : {false, true})
        for (int n = 1; n <= 3; ++n) list.add<DeltaFunction>(controlValues, n);
    list.plain<ODD>("odd", B, {F}, mapsOne);
    list.plain<EVEN>("even", B, {F}, mapsOne);
    // The int and fixed forms use the same instruction and recipe; only the declared types differ,
    // so the result keeps the type of the argument.
    list.plain<ABS>("abs", I, {I}, mapsOne);
    list.plain<ABS>("abs", F, {F}, mapsOne);
    list.plain<FLOOR>("floor", I, {I}, mapsOne);
    list.plain<FLOOR>("floor", F, {F}, mapsOne);
    list.plain<CEILING>("ceiling", I, {I}, mapsOne);
    list.plain<CEILING>("ceiling", F, {F}, mapsOne);
    list.plain<MIN>("min", U, {U, U}, mapsTwo);
    list.plain<MAX>("max", U, {U, U}, mapsTwo);
    // Adds roundWhite, roundGrey and roundBlack, then the three compensate functions in the same
    // order.
    for (bool compensate : {false, true})
        for (std::uint8_t distanceType : distanceTypes)
            list.add<RoundValueFunction>(compensate, distanceType);
    list.plain<GETINFO>("getInformation", U, {U}, mapsOne);
    return list.take();
}
