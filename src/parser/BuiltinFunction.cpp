/*
 * Defines the language's built-in functions, one BuiltinFunction for each overload, pairing a
 * signature with a BuiltinCall that emits its code. A signature lists zones, points and values in
 * the order a program writes them, while a Recipe tells by argument number which are pushed and
 * which go into zone pointers or reference points. When a call is checked or emitted,
 * ExpressionArguments turns those numbers back into the call's expressions. createBuiltinFunctions
 * adds the rows in a fixed order and hands the whole list over. A row therefore holds together
 * only if its parameter types, its recipe and its instruction's flags agree.
 */
#include "parser/BuiltinFunction.h"

#include <cstddef>
#include <cstdint>

#include "codegen/DeltaCall.h"
#include "instructions/Instructions.h"
#include "lang/Expression.h"
#include "source/SourceReader.h"

namespace {

// A call's arguments as the code generator numbers them.
class ExpressionArguments final : public BuiltinArguments {
public:
    // Holds the caller's vector by reference, so an object of this class must not outlive the call
    // expression it is made in. Both uses below pass a temporary.
    explicit ExpressionArguments(const std::vector<Ref<Expression>>& arguments) : arguments_(arguments) {}

    // Argument numbers count from 1, as in the recipes. With four arguments, number 4 gives the
    // element at index 3, while 0, a negative number or 5 gives null.
    CodeValue* argument(int number) const override {
        if (number <= 0 || static_cast<std::size_t>(number) > arguments_.size()) return nullptr;
        return arguments_[static_cast<std::size_t>(number) - 1].get();
    }

private:
    const std::vector<Ref<Expression>>& arguments_;
};

// The base class wants Parameter entries, so each type gets an empty name. Order matters, because
// a recipe's numbers refer to positions in this list.
std::vector<Parameter> unnamedParameters(const std::vector<Type>& types) {
    std::vector<Parameter> parameters;
    for (Type type : types) parameters.push_back({type, {}});
    return parameters;
}

}  // namespace

BuiltinFunction::BuiltinFunction(Scope* program, const Position& internal, const util::String& name,
                                 Type result, const std::vector<Type>& parameterTypes,
                                 const Ref<BuiltinCall>& call)
    : FunctionDeclaration(program, internal, name, result, unnamedParameters(parameterTypes)), call_(call) {}

// The arguments are handed over as expressions, not as generated code, so it is the BuiltinCall
// that decides which are emitted and in what order.
void BuiltinFunction::emitCall(CodeBlock& block, const std::vector<Ref<Expression>>& arguments) {
    call_->emit(block, ExpressionArguments(arguments));
}

// Asks the BuiltinCall for a problem and reports it where the offending argument stands in the
// source. The argument number is tested before it is used as an index, so a problem that names no
// argument of this call is dropped without a message.
void BuiltinFunction::checkArguments(const std::vector<Ref<Expression>>& arguments) const {
    const std::optional<BuiltinCall::ArgumentProblem> problem = call_->argumentProblem(ExpressionArguments(arguments));
    if (!problem || problem->argument <= 0 || static_cast<std::size_t>(problem->argument) > arguments.size()) return;
    const Expression* argument = arguments[static_cast<std::size_t>(problem->argument) - 1].get();
    // A position without a reader has nowhere to send the message, so such an argument is passed
    // over.
    if (argument && argument->position().reader)
        argument->position().reader->message(argument->position(), false, problem->message);
}

bool BuiltinFunction::dropUnreferenced() { return false; }

bool isBuiltinFunction(const FunctionDeclaration& function) {
    return dynamic_cast<const BuiltinFunction*>(&function) != nullptr;
}

namespace {

// These letters spell the signature rows below: {U, U, F} is two UInt parameters followed by a
// Fixed one. Since calls match argument types exactly, changing a letter changes which calls find
// the row.
constexpr Type U = Type::UInt;
constexpr Type I = Type::Int;
constexpr Type F = Type::Fixed;
constexpr Type B = Type::Bool;
constexpr Type V = Type::Void;

using Recipe = BuiltinCall::Recipe;
using Slot = GraphicsStateSlot;

// Recipes shared by many rows.
const Recipe noOperands{};
// The numbers are argument numbers, counted from 1, not values to push. Their order is the order
// on the stack, with the last one on top.
const Recipe firstArgument{.pushed = {1}};
const Recipe firstTwoArguments{.pushed = {1, 2}};
// setCVT and getCVT: the first argument is the control value's index.
const Recipe controlValueFirst{.pushed = {1, 2}, .controlValues = {1}};

// The vector an instruction sets, which also names the function.
enum class Vector { Both, Projection, Freedom, DualProjection };

// The result becomes part of a function name, so changing a string here renames functions of the
// language.
const char* vectorName(Vector vector) {
    switch (vector) {
        case Vector::Both: return "Vectors";
        case Vector::Projection: return "Projection";
        case Vector::Freedom: return "Freedom";
        case Vector::DualProjection: return "DualProjection";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

// setVectorsY ... setFreedomX: a vector along an axis.
Ref<BuiltinCall> axisVector(Vector vector, bool xAxis) {
    // Projection and Freedom have instructions of their own, and any other value ends at SVTCA,
    // which sets both vectors. DualProjection must therefore not be passed here, and the loop that
    // calls this leaves it out.
    if (vector == Vector::Projection) return builtinCall<SPVTCA>(noOperands, xAxis);
    if (vector == Vector::Freedom) return builtinCall<SFVTCA>(noOperands, xAxis);
    return builtinCall<SVTCA>(noOperands, xAxis);
}

// setFreedom(zone, point, zone, point) and its kin: a vector along the line
// through two points, or perpendicular to it.
Ref<BuiltinCall> lineVector(Vector vector, bool perpendicular) {
    // Arguments 1 and 3 are zones and never reach the stack; 2 and 4 are the points. For
    // setFreedom(1, 7, 0, 9), zone pointer 2 gets 1 and zone pointer 1 gets 0, then 9 and 7 are
    // pushed, so that 7 is on top and read through zone pointer 2.
    const Recipe recipe{.pushed = {4, 2}, .zp1 = 3, .zp2 = 1, .points = {{2, Slot::zp2}, {4, Slot::zp1}}};
    if (vector == Vector::Projection) return builtinCall<SPVTL>(recipe, perpendicular);
    if (vector == Vector::DualProjection) return builtinCall<SDPVTL>(recipe, perpendicular);
    // Freedom is the remaining case. Both would end here too, but the caller's loop does not pass
    // it.
    return builtinCall<SFVTL>(recipe, perpendicular);
}

// The distance types in the order the names come: white, grey, black.
constexpr std::uint8_t distanceTypes[] = {2, 0, 1};

// The table is indexed by the distance type itself, not by its place in distanceTypes: the
// sequence 2, 0, 1 gives White, Grey, Black. A type above 2 gives an empty name instead of reading
// past the table.
const char* distanceTypeName(std::uint8_t distanceType) {
    static const char* const names[] = {"Grey", "Black", "White"};
    return distanceType < 3 ? names[distanceType] : "";
}

// moveDistance...(zone, reference, zone, point) and, with a control value
// index as a fifth argument, the indirect variant. The set-RP0 flag is left
// clear for the optimiser to set when the next call wants this point as rp0.
Ref<BuiltinCall> relativeMove(bool indirect, bool minimumDistance, bool round, std::uint8_t distanceType) {
    // Only the moved point, and the control value index if there is one, are pushed; the reference
    // point travels in rp0. Afterwards rp1 is the reference and rp2 the moved point, which the
    // record fields note for later calls. The increment of 16 is what the set-RP0 flag adds to the
    // opcode: MDRP goes from 0xC0 to 0xD0.
    const Recipe recipe{.pushed = indirect ? std::vector<int>{4, 5} : std::vector<int>{4},
                        .zp0 = 1,
                        .zp1 = 3,
                        .rp0 = 2,
                        .recordRp1 = 2,
                        .recordRp2 = 4,
                        .movedPoint = 4,
                        .rp0Increment = 16,
                        .points = {{2, Slot::zp0}, {4, Slot::zp1}},
                        .controlValues = indirect ? std::vector<int>{5} : std::vector<int>{}};
    if (indirect) return builtinCall<MIRP>(recipe, false, minimumDistance, round, distanceType);
    return builtinCall<MDRP>(recipe, false, minimumDistance, round, distanceType);
}

// Collects the built-ins in order, all at the internal position.
class BuiltinList {
public:
    // The position is copied, while the scope is only pointed to and must outlive the functions
    // made here.
    BuiltinList(Scope* program, const Position& internal) : program_(program), internal_(internal) {}

    void add(const util::String& name, Type result, const std::vector<Type>& parameters,
             const Ref<BuiltinCall>& call) {
        // Overloads are separate entries under one name, such as setCVT with an Int and with a
        // Fixed value, so two rows of the same name must differ in their parameter types.
        functions_.push_back(makeRef<BuiltinFunction>(program_, internal_, name, result, parameters, call));
    }

    // Moves the functions out, so this is the last call to make on a list.
    std::vector<Ref<FunctionDeclaration>> take() { return std::move(functions_); }

private:
    Scope* program_;
    Position internal_;
    std::vector<Ref<FunctionDeclaration>> functions_;
};

}  // namespace

std::vector<Ref<FunctionDeclaration>> createBuiltinFunctions(Scope* program, const Position& internal) {
    BuiltinList list(program, internal);

    // A fixed control value is in pixels, an int one in font units.
    list.add("setCVT", V, {U, I}, builtinCall<WCVTF>(controlValueFirst));
    list.add("setCVT", V, {U, F}, builtinCall<WCVTP>(controlValueFirst));
    // The argument is both pushed and named as a control value index, so the recipe says what the
    // number means as well as where it goes.
    list.add("getCVT", F, {U}, builtinCall<RCVT>({.pushed = {1}, .controlValues = {1}}));
    // Gives six functions, the Y form before the X form: setVectorsY, setVectorsX, setProjectionY
    // and so on.
    for (Vector vector : {Vector::Both, Vector::Projection, Vector::Freedom})
        for (bool xAxis : {false, true})
            list.add(util::String("set") + vectorName(vector) + (xAxis ? "X" : "Y"), V, {},
                     axisVector(vector, xAxis));
    // Gives setFreedom, setFreedomPerp and the same pair for the other two vectors. The four UInt
    // parameters keep setFreedom and setProjection apart from the overloads below that take two
    // Fixed components.
    for (Vector vector : {Vector::Freedom, Vector::Projection, Vector::DualProjection})
        for (bool perpendicular : {false, true})
            list.add(util::String("set") + vectorName(vector) + (perpendicular ? "Perp" : ""), V,
                     {U, U, U, U}, lineVector(vector, perpendicular));
    list.add("setFreedomProjection", V, {}, builtinCall<SFVTPV>(noOperands));
    list.add("setFreedom", V, {F, F}, builtinCall<SFVFS>(firstTwoArguments));
    list.add("setProjection", V, {F, F}, builtinCall<SPVFS>(firstTwoArguments));
    list.add("setRoundHalf", V, {}, builtinCall<RTHG>(noOperands));
    list.add("setRoundGrid", V, {}, builtinCall<RTG>(noOperands));
    list.add("setRoundDouble", V, {}, builtinCall<RTDG>(noOperands));
    list.add("setRoundDown", V, {}, builtinCall<RDTG>(noOperands));
    list.add("setRoundUp", V, {}, builtinCall<RUTG>(noOperands));
    list.add("setRoundOff", V, {}, builtinCall<ROFF>(noOperands));
    list.add("setRound", V, {U}, builtinCall<SROUND>(firstArgument));
    list.add("setRound45", V, {U}, builtinCall<S45ROUND>(firstArgument));
    list.add("setMinDist", V, {F}, builtinCall<SMD>(firstArgument));
    list.add("setScanConversion", V, {U}, builtinCall<SCANCTRL>(firstArgument));
    list.add("setScanType", V, {U}, builtinCall<SCANTYPE>(firstArgument));
    list.add("setCVTCutIn", V, {F}, builtinCall<SCVTCI>(firstArgument));
    list.add("setSingleWidth", V, {F}, builtinCall<SSW>(firstArgument));
    list.add("setSingleWidthCutIn", V, {F}, builtinCall<SSWCI>(firstArgument));
    list.add("setAutoFlipOff", V, {}, builtinCall<FLIPON>(noOperands, false));
    list.add("setAutoFlipOn", V, {}, builtinCall<FLIPON>(noOperands, true));
    list.add("setDeltaBase", V, {U}, builtinCall<SDB>({.pushed = {1}, .deltaBase = 1}));
    list.add("setDeltaShift", V, {U}, builtinCall<SDS>({.pushed = {1}, .deltaShift = 1}));
    list.add("getPPEM", U, {}, builtinCall<MPPEM>(noOperands));
    list.add("getPointSize", U, {}, builtinCall<MPS>(noOperands));
    // The zone sets zone pointer 2 and is not pushed: getCoordinate(1, 12) puts 1 in the pointer
    // and only 12 on the stack.
    for (bool original : {false, true})
        list.add(original ? "getCoordinateOrig" : "getCoordinate", F, {U, U},
                 builtinCall<GC>({.pushed = {2}, .zp2 = 1, .points = {{2, Slot::zp2}}}, original));
    // The point is pushed before the coordinate, so the coordinate is on top when SCFS runs.
    list.add("setCoordinate", V, {U, U, F},
             builtinCall<SCFS>({.pushed = {2, 3}, .zp2 = 1, .points = {{2, Slot::zp2}}}));
    // The zone pointers run against the argument order: the first zone goes to zone pointer 1 and
    // the second to zone pointer 0. Each point's slot must follow its own zone, or the distance
    // would be measured between points of the wrong zones.
    for (bool original : {false, true})
        list.add(original ? "getDistanceOrig" : "getDistance", F, {U, U, U, U},
                 builtinCall<MD>({.pushed = {4, 2}, .zp0 = 3, .zp1 = 1, .points = {{2, Slot::zp1}, {4, Slot::zp0}}},
                                 original));
    // There is no zone parameter, so the recipe itself asks for the glyph zone in zone pointer 0,
    // through which the point is read.
    list.add("flipPoint", V, {U},
             builtinCall<FLIPPT>({.pushed = {1}, .glyphZone = Slot::zp0, .points = {{1, Slot::zp0}}}));
    // The range instructions work on the glyph's points whatever the zone
    // pointers say.
    const Recipe glyphRange{.pushed = {1, 2}, .points = {{1, std::nullopt}, {2, std::nullopt}}};
    list.add("FlipRangeOff", V, {U, U}, builtinCall<FLIPRGOFF>(glyphRange));
    list.add("flipRangeOn", V, {U, U}, builtinCall<FLIPRGON>(glyphRange));
    // shiftPoint(zone, reference, zone, point): by the last move of rp1 in zp0.
    list.add("shiftPoint", V, {U, U, U, U},
             builtinCall<SHP>(
                 {.pushed = {4}, .zp0 = 1, .zp2 = 3, .rp1 = 2, .points = {{2, Slot::zp0}, {4, Slot::zp2}}}, true));
    // shiftContour and shiftZone(zone, reference, contour or zone): by the
    // last move of rp2 in zp1.
    const Recipe byReference{.pushed = {3}, .zp1 = 1, .rp2 = 2, .points = {{2, Slot::zp1}}};
    // The false flag selects rp2 in zone pointer 1, which is what byReference fills. The
    // shiftPoint row above passes true and fills rp1 and zone pointer 0 instead, so a flag and its
    // recipe have to change together.
    list.add("shiftContour", V, {U, U, U}, builtinCall<SHC>(byReference, false));
    list.add("shiftZone", V, {U, U, U}, builtinCall<SHZ>(byReference, false));
    // A second shiftPoint, told apart by its three parameters: it moves the point by a given
    // amount in pixels and needs no reference point.
    list.add("shiftPoint", V, {U, U, F},
             builtinCall<SHPIX>({.pushed = {2, 3}, .zp2 = 1, .points = {{2, Slot::zp2}}}));
    // touch and roundPoint(zone, point); the point becomes rp0 and rp1.
    for (bool round : {false, true})
        list.add(round ? "roundPoint" : "touch", V, {U, U},
                 builtinCall<MDAP>(
                     {.pushed = {2}, .zp0 = 1, .recordRp0 = 2, .recordRp1 = 2, .points = {{2, Slot::zp0}}}, round));
    // moveDistance(zone, reference, zone, point, distance).
    list.add("moveDistance", V, {U, U, U, U, F},
             builtinCall<MSIRP>({.pushed = {4, 5},
                                 .zp0 = 1,
                                 .zp1 = 3,
                                 .rp0 = 2,
                                 .recordRp1 = 2,
                                 .recordRp2 = 4,
                                 .movedPoint = 4,
                                 .rp0Increment = 1,
                                 .points = {{2, Slot::zp0}, {4, Slot::zp1}}},
                                false));
    // movePoint and movePointRound(zone, point, control value); the point
    // becomes rp0 and rp1.
    for (bool round : {false, true})
        list.add(round ? "movePointRound" : "movePoint", V, {U, U, U},
                 builtinCall<MIAP>({.pushed = {2, 3},
                                    .zp0 = 1,
                                    .recordRp0 = 2,
                                    .recordRp1 = 2,
                                    .points = {{2, Slot::zp0}},
                                    .controlValues = {3}},
                                   round));
    // Gives 24 functions: twelve names, each with four parameters for the direct form and five for
    // the indirect one. The first is moveDistanceWhite; with both flags set and type 1 the name is
    // moveDistanceMinDistRoundBlack. A colour always ends the name, so none collides with the
    // plain moveDistance above.
    for (bool indirect : {false, true})
        for (bool minimumDistance : {false, true})
            for (bool round : {false, true})
                for (std::uint8_t distanceType : distanceTypes)
                    list.add(util::String("moveDistance") + (minimumDistance ? "MinDist" : "") +
                                 (round ? "Round" : "") + distanceTypeName(distanceType),
                             V, indirect ? std::vector<Type>{U, U, U, U, U} : std::vector<Type>{U, U, U, U},
                             relativeMove(indirect, minimumDistance, round, distanceType));
    // The reference is not pushed but set as rp0: align(1, 5, 1, 9) makes 5 the reference and
    // pushes only 9, the point that moves.
    list.add("align", V, {U, U, U, U},
             builtinCall<ALIGNRP>(
                 {.pushed = {4}, .zp0 = 1, .zp1 = 3, .rp0 = 2, .points = {{2, Slot::zp0}, {4, Slot::zp1}}}));
    // The line through a0 and a1 in zone pointer 1, the one through b0 and
    // b1 in zone pointer 0, the point in zone pointer 2.
    list.add("intersection", V, {U, U, U, U, U, U, U, U},
             builtinCall<ISECT>({.pushed = {8, 2, 3, 5, 6},
                                 .zp0 = 4,
                                 .zp1 = 1,
                                 .zp2 = 7,
                                 .points = {{2, Slot::zp1}, {3, Slot::zp1}, {5, Slot::zp0}, {6, Slot::zp0},
                                            {8, Slot::zp2}}}));
    // As with getDistance, the first zone belongs to zone pointer 1 and the second to zone pointer
    // 0. Here the points are pushed in source order, which leaves the second one on top.
    list.add("alignPoints", V, {U, U, U, U},
             builtinCall<ALIGNPTS>(
                 {.pushed = {2, 4}, .zp0 = 3, .zp1 = 1, .points = {{2, Slot::zp1}, {4, Slot::zp0}}}));
    // The two references go into rp1 and rp2, each with its own zone pointer, and only the point
    // to move is pushed. For interpolate(1, 3, 1, 8, 1, 5), rp1 is 3, rp2 is 8 and 5 is pushed.
    list.add("interpolate", V, {U, U, U, U, U, U},
             builtinCall<IP>({.pushed = {6},
                              .zp0 = 1,
                              .zp1 = 3,
                              .zp2 = 5,
                              .rp1 = 2,
                              .rp2 = 4,
                              .points = {{2, Slot::zp0}, {4, Slot::zp1}, {6, Slot::zp2}}}));
    list.add("untouch", V, {U, U}, builtinCall<UTP>({.pushed = {2}, .zp0 = 1, .points = {{2, Slot::zp0}}}));
    // interpolateY and interpolateX act on the glyph zone.
    for (bool xAxis : {false, true})
        list.add(xAxis ? "interpolateX" : "interpolateY", V, {},
                 builtinCall<IUP>({.glyphZone = Slot::zp2}, xAxis));
    // deltaP1(point, argument) ... deltaC3(control value, argument): one
    // pair. The point is in the zone zone pointer 0 holds at the time.
    const Recipe pointPair{.pushed = {2, 1}, .pairs = 1, .points = {{1, Slot::zp0}}};
    // The pair is pushed in reverse, because the instruction takes the control value index from
    // above its delta argument. pointPair does the same with a point.
    const Recipe controlValuePair{.pushed = {2, 1}, .pairs = 1, .controlValues = {1}};
    // Gives deltaP1 to deltaP3, then deltaC1 to deltaC3; n picks the instruction and the digit in
    // the name alike.
    for (bool controlValues : {false, true})
        for (int n = 1; n <= 3; ++n)
            list.add(util::String("delta") + (controlValues ? "C" : "P") + util::String::fromInt(n), V,
                     {U, U},
                     controlValues ? builtinCall<DELTAC>(controlValuePair, n) : builtinCall<DELTAP>(pointPair, n));
    list.add("odd", B, {F}, builtinCall<ODD>(firstArgument));
    list.add("even", B, {F}, builtinCall<EVEN>(firstArgument));
    // abs, floor and ceiling come once for Int and once for Fixed, each returning the type it
    // takes, since a call needs an exact match of types.
    list.add("abs", I, {I}, builtinCall<ABS>(firstArgument));
    list.add("abs", F, {F}, builtinCall<ABS>(firstArgument));
    list.add("floor", I, {I}, builtinCall<FLOOR>(firstArgument));
    list.add("floor", F, {F}, builtinCall<FLOOR>(firstArgument));
    list.add("ceiling", I, {I}, builtinCall<CEILING>(firstArgument));
    list.add("ceiling", F, {F}, builtinCall<CEILING>(firstArgument));
    list.add("min", U, {U, U}, builtinCall<MIN>(firstTwoArguments));
    list.add("max", U, {U, U}, builtinCall<MAX>(firstTwoArguments));
    // roundWhite ... compensateBlack: a distance of a type, rounded or only
    // compensated.
    for (bool compensate : {false, true})
        for (std::uint8_t distanceType : distanceTypes)
            list.add(util::String(compensate ? "compensate" : "round") + distanceTypeName(distanceType), F,
                     {F}, compensate ? builtinCall<NROUND>(firstArgument, distanceType)
                                : builtinCall<ROUND>(firstArgument, distanceType));
    list.add("getInformation", U, {U}, builtinCall<GETINFO>(firstArgument));
    // deltaPoint(point, ppem, shift) and deltaCVT(cvt, ppem, shift): a delta
    // in pixels, its instruction and settings chosen when compiling.
    list.add("deltaPoint", V, {U, U, F}, makeRef<DeltaCall>("deltaPoint", false));
    // DeltaCall takes the place of an instruction with a recipe. The name is given twice, to the
    // row and to the call, and the two should stay the same.
    list.add("deltaCVT", V, {U, U, F}, makeRef<DeltaCall>("deltaCVT", true));
    return list.take();
}
