#pragma once
// The TrueType interpreter on which instruction objects execute: stack,
// storage, functions and calls, the position in the instruction stream, the
// graphics state and the two zones of points. A concrete machine supplies
// the storage and control value table, decides what a breached limit means,
// fills the zones and runs a program; the instructions only use the
// operations below.
//
// The arithmetic is the rasteriser's (FreeType's classic interpreter): its
// projections, moves along the freedom vector, roundings and vector
// normalisation, so that the points agree with what it draws. Faults the
// rasteriser forgives (a short stack, a point, zone or table index out of
// range, a vector of length 0) are by default reported and passed over the
// way it passes over them; in pedantic mode they raise.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "OpenType/Exception.h"
#include "instructions/Instruction.h"
#include "util/Ref.h"

namespace OpenType {
class TrueTypeFont;
}

// Instructions carry their byte offsets in the program they came from, the
// running sum of the sizes before them; jumps find their targets by offset.
class InstructionSequence : public util::Object {
public:
    InstructionSequence() = default;
    explicit InstructionSequence(std::vector<Ref<Instruction>> instructions)
        : instructions(std::move(instructions)) {}

    // Appends the instruction and sets its offset after the last one's.
    void append(const Ref<Instruction>& instruction);

    // Where a skip over a block from the instruction at index lands: the
    // index after its ELSE (when stopAtElse, at the block's own level) or
    // its EIF; none where the block runs to the end. Found once per index
    // and remembered, since programs take the same branches at every size
    // and glyph.
    std::optional<std::size_t> blockEnd(std::size_t index, bool stopAtElse) const;

    std::vector<Ref<Instruction>> instructions;

private:
    // Per index and kind of skip: 0 for not yet found, the landing index
    // plus 1, or noEnd; for as many instructions as it was sized for.
    static constexpr std::uint32_t noEnd = UINT32_MAX;
    mutable std::vector<std::uint32_t> blockEnds_;
};

class Machine;

// Watches the machine execute, one instruction at a time, as a debugger
// does. Without one the run pays a pointer test per instruction.
class MachineObserver {
public:
    virtual ~MachineObserver() = default;
    // Before the stack is checked for the instruction and it runs.
    virtual void beforeInstruction(const Machine& machine, const Instruction& instruction) = 0;
    // After it ran, unless it raised; a raise ends the run.
    virtual void afterInstruction(const Machine& machine, const Instruction& instruction) = 0;
};

class Machine {
public:
    enum ProgramKind : std::int32_t { FontProgram = 1, CvtProgram = 2, GlyphProgram = 3 };

    // Coordinates in 26.6, except the unscaled ones.
    struct Point {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t originalX = 0;
        std::int32_t originalY = 0;
        // The outline before scaling, in font units (in a composite's own
        // program: its hinted components, in 26.6, with a scale of 1).
        // Interpolation and the original distances of the glyph zone are
        // measured here and scaled, as the rasteriser does.
        std::int32_t unscaledX = 0;
        std::int32_t unscaledY = 0;
        bool onCurve = true;
        bool touchedX = false;
        bool touchedY = false;
        bool endOfContour = false;
        // A move of this point on the axis that version 40's backward
        // compatibility left out: x in that mode, y after both IUPs.
        bool xMoveIgnored = false;
        bool yMoveIgnored = false;
    };

    struct FunctionEntry {
        std::uint32_t number = 0;
        // From the instruction after the FDEF through its ENDF.
        Ref<InstructionSequence> body;
        // The kind of program that defined the function.
        std::int32_t definedIn = 0;
    };

    // A body given by IDEF to an opcode that has no instruction.
    struct InstructionDefinition {
        std::uint8_t opcode = 0;
        // From the instruction after the IDEF through its ENDF.
        Ref<InstructionSequence> body;
        std::int32_t definedIn = 0;
    };

    struct StorageEntry {
        std::int32_t value = 0;
        bool initialised = false;
    };

    // Components in 2.14.
    struct Vector {
        std::int16_t x = 0;
        std::int16_t y = 0;
        friend bool operator==(const Vector&, const Vector&) = default;
    };

    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    virtual ~Machine();

    // A limit the data should respect but whose breach does not stop
    // execution (stack depth, number of functions), and the faults that are
    // forgiven outside pedantic mode.
    virtual void report(const Ref<OpenType::Exception>& problem) = 0;
    virtual void writeStorage(std::uint32_t index, std::int32_t value) = 0;
    // Before RS reads index, in range or not.
    void readingStorage(std::uint32_t index) { reach(storageReached_, index); }
    // Before an instruction reads or writes the control value at index, in
    // range or not.
    void usingControlValue(std::uint32_t index) { reach(controlValuesReached_, index); }
    // Before an instruction takes the twilight point at index (zone 0), in
    // range or not; not for the whole zone that SHZ and SHC shift.
    void usingTwilightPoint(std::uint32_t index) { reach(twilightPointsReached_, index); }
    // One past the highest index the programs run so far used in each
    // area, past the font's limits too (where the rasteriser forgives
    // them).
    std::uint64_t storageReached() const { return storageReached_; }
    std::uint64_t controlValuesReached() const { return controlValuesReached_; }
    std::uint64_t twilightPointsReached() const { return twilightPointsReached_; }
    virtual void writeCvtPixels(std::uint32_t index, std::int32_t value) = 0;
    virtual void writeCvtFontUnits(std::uint32_t index, std::int32_t value) = 0;
    virtual std::int32_t readCvt(std::uint32_t index) = 0;
    // The number of control values; indices from it on are out of range.
    virtual std::uint32_t controlValueCount() = 0;

    // Setting up a run; what a driver of the machine supplies.
    // The font's maxp limits are read here; without a font nothing is limited.
    void setFont(const Ref<OpenType::TrueTypeFont>& font);
    // Starts the program from its first instruction with an empty call stack
    // and fresh loop counters.
    void loadProgram(ProgramKind kind, const Ref<InstructionSequence>& program);
    // Executes until the end of the program. Each instruction counts against
    // the limit; the first one past it raises after it ran, since a jump or a
    // call can otherwise make a program run forever. Before an instruction
    // runs, the stack must hold the values its row of the instruction table
    // says it pops; when it does not, the stack is emptied and that many
    // zeros are pushed (pedantic: "Stack empty" with nothing popped).
    void run(std::uint64_t instructionLimit);
    // Told of every instruction run from now on; none (null) by default.
    void setObserver(MachineObserver* observer) { observer_ = observer; }
    void setPixelsPerEm(std::int32_t x, std::int32_t y);
    // The size's pixels per em as the rasteriser keeps it: the larger of x
    // and y (0 in the font program).
    std::int32_t sizePixelsPerEm() const { return std::max(pixelsPerEmX_, pixelsPerEmY_); }
    void setPointSize(std::int32_t size) { pointSize_ = size; }
    std::vector<Point>& glyphZone() { return glyphZone_; }
    std::vector<Point>& twilightZone() { return twilightZone_; }
    // How many points of the twilight zone the programs see from now on,
    // the first ones; all of them by default.
    void setTwilightVisible(std::uint32_t count) { twilightVisible_ = count; }
    std::vector<StorageEntry>& storage() { return storage_; }
    const std::vector<std::int32_t>& stack() const { return stack_; }
    const std::vector<FunctionEntry>& functions() const { return functions_; }
    // Forgets the functions and instruction definitions, as a fresh size
    // does.
    void clearDefinitions() {
        functions_.clear();
        instructionDefinitions_.clear();
    }
    std::size_t callDepth() const { return callStack_.size(); }
    ProgramKind programKind() const { return kind_; }
    const std::vector<InstructionDefinition>& instructionDefinitions() const { return instructionDefinitions_; }
    // What GETINFO answers to the version selector: 35 or 40.
    std::int32_t interpreterVersion() const { return interpreterVersion_; }
    void setInterpreterVersion(std::int32_t version) { interpreterVersion_ = version; }
    // Whether the rendering flags GETINFO reports (grey scale for 35, the
    // subpixel flags for 40) are set; they are, unless cleared for a run.
    bool renderFlags() const { return renderFlags_; }
    void setRenderFlags(bool set) { renderFlags_ = set; }
    // Version 40 hints for subpixel rendering, which GETINFO tells by
    // leaving out the grey-scale ClearType flag.
    bool lcdTarget() const { return lcdTarget_; }
    void setLcdTarget(bool on) { lcdTarget_ = on; }
    // The flags INSTCTRL sets in the control value program (bit 0: no
    // glyph programs, bit 1: default graphics state for them, bit 2: no
    // backward compatibility); they are carried to the glyph programs.
    std::uint8_t instructControl() const { return state_.instructControl; }
    void setInstructControl(std::uint8_t flags) { state_.instructControl = flags; }
    // Version 40's backward compatibility with hinting in x, which a glyph
    // program may switch with INSTCTRL selector 3.
    bool backwardCompatibility() const { return backwardCompatibility_; }
    void setBackwardCompatibility(bool on) { backwardCompatibility_ = on; }
    // Whether the moves follow that compatibility now: version 40 with it
    // on. Then no move along the freedom vector changes x (the touch flag
    // is still set), and once IUP has run on both axes in the program run,
    // none changes y either.
    bool compatibleMoves() const { return interpreterVersion_ == 40 && backwardCompatibility_; }
    bool movesFrozen() const { return compatibleMoves() && iupXDone_ && iupYDone_; }
    // A composite's own program, where version 40's compatibility lets
    // DELTAP and SHPIX move points not yet touched in y.
    bool compositeProgram() const { return compositeProgram_; }
    void setCompositeProgram(bool on) { compositeProgram_ = on; }

    // The instruction now executing, or none before the first.
    const Instruction* currentInstruction() const;
    // Which program the current instruction comes from: the one loaded, or
    // for a function body the program that defined it.
    ProgramKind currentSource() const;

    // What the rasteriser being emulated forgives and how it scales.
    void setPedantic(bool on) { pedantic_ = on; }
    bool pedantic() const { return pedantic_; }
    // A fault the rasteriser passes over: raises the message in pedantic
    // mode; otherwise reports it and returns, for the instruction to go on
    // as the rasteriser does.
    void forgive(const util::String& message);
    // What this machine's rules call an error but the rasteriser accepts in
    // either mode: reported, and the instruction goes on as the rasteriser
    // does.
    void note(const util::String& message);
    // Font units to 26.6 (16.16), for the distances measured on unscaled
    // coordinates; 1.0 (0x10000) in a composite's own program.
    void setUnscaledScale(std::int32_t x, std::int32_t y);
    std::int32_t unscaledScaleX() const { return unscaledScaleX_; }
    std::int32_t unscaledScaleY() const { return unscaledScaleY_; }
    // The size's font-unit scale (16.16) for SSW; 0 in the font program.
    void setControlValueScale(std::int32_t scale) { controlValueScale_ = scale; }
    std::int32_t controlValueScale() const { return controlValueScale_; }
    // Fixed allocations whose overflow fails the program: the stack (values),
    // the function table and the instruction definitions (entries) and the
    // call stack (frames). Unlimited until set.
    void setCapacities(std::uint32_t stackValues, std::uint32_t functions, std::uint32_t instructions,
                       std::uint32_t callFrames);
    // LOOPCALL repetitions allowed per program run, and as many backward
    // jumps again (the rasteriser counts the two apart); unlimited unless
    // set.
    void setLoopLimit(std::uint64_t limit) { loopLimit_ = limit; }
    // Counts repetitions against the loop limit; raises past it.
    void countLoops(std::uint64_t repetitions);
    // Counts one backward jump against the same limit; raises past it.
    void countBackwardJump();

    // Stack and storage.
    void push(std::int32_t value) {
        if (stack_.size() < uncheckedDepth_) stack_.push_back(value);
        else pushChecked(value);
    }
    // Pushes the values in order, as as many pushes do.
    void push(const std::int32_t* values, std::size_t count) {
        const std::size_t depth = stack_.size();
        if (uncheckedDepth_ < count || depth > uncheckedDepth_ - count) {
            pushEachChecked(values, count);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) stack_.push_back(values[i]);
    }
    std::int32_t pop() {
        if (stack_.empty()) raiseStackEmpty();
        std::int32_t value = stack_.back();
        stack_.pop_back();
        return value;
    }
    // Out of range or never written: 0, forgiven.
    std::int32_t readStorage(std::uint32_t index);
    void clearStack() { stack_.clear(); }
    // The k-th value from the top (1 is the top), for 1 <= k <= depth.
    std::int32_t stackElement(std::uint32_t k) const { return stack_[stack_.size() - k]; }
    // Moves the k-th value from the top to the top, for 1 <= k <= depth.
    void moveStackElementToTop(std::uint32_t k);

    // Control flow.
    const Instruction& nextInstruction();
    // Skips to the end of the block the current instruction opens (IF) or
    // of the branch it ends (ELSE): past the ELSE at the block's level
    // when stopAtElse, else past its EIF.
    void skipBlock(bool stopAtElse);
    void jumpTo(std::int32_t target);
    void defineFunction(std::uint32_t number);
    void callFunction(std::uint32_t number);
    // Calls the function count times in a row; a count below 1 calls
    // nothing, but the function must exist.
    void loopCallFunction(std::uint32_t number, std::int32_t count);
    // IDEF's counterpart of defineFunction: the body from the instruction
    // after the current one up to the next position; a second definition
    // of an opcode replaces the first.
    void defineInstruction(std::uint8_t opcode);
    // Calls the IDEF body of the opcode as a function; false when there is
    // none.
    bool callInstruction(std::uint8_t opcode);
    void returnFromFunction();

    // Graphics state.
    std::uint8_t zonePointer(std::uint32_t index) const;
    void setZonePointer(std::uint32_t index, std::int32_t zone);
    std::int32_t referencePoint(std::uint32_t index) const;
    void setReferencePoint(std::uint32_t index, std::int32_t point);
    std::int32_t loop() const { return state_.loop; }
    void setLoop(std::int32_t count) { state_.loop = count; }
    bool autoFlip() const { return state_.autoFlip; }
    void setAutoFlip(bool on);
    std::int32_t controlValueCutIn() const { return state_.controlValueCutIn; }
    void setControlValueCutIn(std::int32_t value) { state_.controlValueCutIn = value; }
    std::int32_t deltaBase() const { return state_.deltaBase; }
    void setDeltaBase(std::int32_t value) { state_.deltaBase = value; }
    std::int32_t deltaShift() const { return state_.deltaShift; }
    void setDeltaShift(std::int32_t value) { state_.deltaShift = value; }
    std::int32_t minimumDistance() const { return state_.minimumDistance; }
    void setMinimumDistance(std::int32_t value) { state_.minimumDistance = value; }
    std::int32_t singleWidthCutIn() const { return state_.singleWidthCutIn; }
    void setSingleWidthCutIn(std::int32_t value) { state_.singleWidthCutIn = value; }
    std::int32_t singleWidth() const { return state_.singleWidth; }
    void setSingleWidth(std::int32_t value) { state_.singleWidth = value; }
    std::int32_t roundPeriod() const { return state_.roundPeriod; }
    std::int32_t roundPhase() const { return state_.roundPhase; }
    std::int32_t roundThreshold() const { return state_.roundThreshold; }
    void setRoundState(std::int32_t period, std::int32_t phase, std::int32_t threshold);
    // Known in the cvt program and the glyph program; elsewhere forgiven.
    std::int32_t pointSize();
    // Scan control and scan type: kept for the glyph programs, used by the
    // concrete machine. The scan control is the value SCANCTRL was last
    // given; dropoutControl is what the rasteriser makes of it at the size:
    // on or off, or as it was for values that ask nothing at that size.
    std::int32_t scanControl() const { return state_.scanControl; }
    void setScanControl(std::int32_t value);
    bool dropoutControl() const { return state_.dropoutControl; }
    std::int32_t scanType() const { return state_.scanType; }
    void setScanType(std::int32_t value) { state_.scanType = value; }

    // The graphics state that carries from one program to the next: all of
    // the above but the stack, the calls and the zones.
    struct GraphicsState {
        bool autoFlip = true;
        std::int32_t controlValueCutIn = 68;
        std::int32_t deltaBase = 9;
        std::int32_t deltaShift = 3;
        Vector dualProjectionVector{0x4000, 0};
        Vector freedomVector{0x4000, 0};
        Vector projectionVector{0x4000, 0};
        std::int32_t loop = 1;
        std::int32_t minimumDistance = 64;
        std::int32_t roundPeriod = 64;
        std::int32_t roundPhase = 0;
        std::int32_t roundThreshold = 32;
        std::int32_t rp[3] = {0, 0, 0};
        std::uint8_t zp[3] = {1, 1, 1};
        std::int32_t singleWidthCutIn = 0;
        std::int32_t singleWidth = 0;
        std::uint8_t instructControl = 0;
        std::int32_t scanControl = 0;
        bool dropoutControl = false;
        std::int32_t scanType = 0;
    };
    GraphicsState graphicsState() const;
    void setGraphicsState(const GraphicsState& state);

    // Vectors, stored normalised in 2.14 as given.
    Vector projectionVector() const { return state_.projectionVector; }
    Vector dualProjectionVector() const { return state_.dualProjectionVector; }
    Vector freedomVector() const { return state_.freedomVector; }
    // Also sets the dual projection vector.
    void setProjectionVector(Vector v);
    void setFreedomVector(Vector v);
    void setDualProjectionVector(Vector v);
    // The unit vector of the direction (x, y) (coordinate differences or
    // 2.14 values), as the rasteriser normalises it; none for (0, 0).
    static std::optional<Vector> normalise(std::int64_t x, std::int64_t y);
    // A difference of positions projected on the projection vector, or on
    // the dual projection vector: exact on an axis, else a 2.14 dot product
    // rounded half away from zero.
    std::int32_t project(std::int64_t dx, std::int64_t dy) const;
    std::int32_t dualProject(std::int64_t dx, std::int64_t dy) const;
    // Projections of a point's position in 26.6.
    std::int32_t projectCurrent(std::uint32_t zone, std::uint32_t point) const;
    std::int32_t projectOriginal(std::uint32_t zone, std::uint32_t point, bool dual) const;
    // The original distance of two points along the dual projection vector:
    // from the original positions when either lies in the twilight zone,
    // else from the unscaled coordinates, scaled.
    std::int32_t originalDistance(std::uint32_t zoneA, std::uint32_t a, std::uint32_t zoneB, std::uint32_t b) const;
    std::int32_t applyRounding(std::int32_t value) const;
    // Pixels per em along the projection vector; outside the cvt program
    // and the glyph program forgiven.
    std::int32_t pixelsPerEm();
    // Decode a super-rounding selector into the rounding state.
    void superRound(std::int32_t selector);
    void superRound45(std::int32_t selector);

    // Points. A zone number other than 0 selects the glyph zone.
    std::uint32_t zoneSize(std::uint32_t zone) const {
        if (zone == 0) return static_cast<std::uint32_t>(std::min<std::size_t>(twilightZone_.size(), twilightVisible_));
        return static_cast<std::uint32_t>(glyphZone_.size());
    }
    const Point& point(std::uint32_t zone, std::uint32_t index) const {
        if (index >= zoneSize(zone)) raiseNoPoint(zone, index);
        return zone == 0 ? twilightZone_[index] : glyphZone_[index];
    }
    Point& modifiablePoint(std::uint32_t zone, std::uint32_t index) { return const_cast<Point&>(point(zone, index)); }
    // Moves the current position by a distance measured along the projection
    // vector, along the freedom vector, and touches the point on each axis
    // the freedom vector has a part in.
    void moveBy(std::uint32_t zone, std::uint32_t index, std::int64_t distance);
    // The same for the original position, touching nothing.
    void moveOriginalBy(std::uint32_t zone, std::uint32_t index, std::int64_t distance);
    // The displacement along the freedom vector that a move by distance makes.
    std::pair<std::int64_t, std::int64_t> displacement(std::int64_t distance) const;
    // Adds (dx, dy) on the axes the freedom vector has a part in, touching
    // those when asked.
    void shiftBy(std::uint32_t zone, std::uint32_t index, std::int64_t dx, std::int64_t dy, bool touch);
    void setCurrent(std::uint32_t zone, std::uint32_t index, std::int32_t x, std::int32_t y);
    void setOriginal(std::uint32_t zone, std::uint32_t index, std::int32_t x, std::int32_t y);
    std::int32_t currentX(std::uint32_t zone, std::uint32_t index) const { return point(zone, index).x; }
    std::int32_t currentY(std::uint32_t zone, std::uint32_t index) const { return point(zone, index).y; }
    std::int32_t originalX(std::uint32_t zone, std::uint32_t index) const { return point(zone, index).originalX; }
    std::int32_t originalY(std::uint32_t zone, std::uint32_t index) const { return point(zone, index).originalY; }
    // The contours of the glyph zone: how many, and the index of the point
    // that ends contour n.
    std::uint32_t contourCount() const;
    std::uint32_t contourEnd(std::uint32_t n) const;
    // Interpolates the untouched points of every contour of the glyph zone
    // on one axis, from the unscaled coordinates.
    void interpolateUntouched(bool xAxis);
    // IUP on one axis as the emulated version runs it: under version 40's
    // compatibility only until it has run on both axes in the program run.
    void interpolateUntouchedOnce(bool xAxis);
    // Records a move by (dx, dy) along the freedom vector that version
    // 40's compatibility left out altogether.
    void ignoreMove(std::uint32_t zone, std::uint32_t index, std::int64_t dx, std::int64_t dy);

    // The freedom vector's dot product with the projection vector in 2.14,
    // 1.0 when it is too small to divide by.
    std::int32_t freedomDotProjection() const { return freedomDotProjection_; }

private:
    template <bool Observed>
    void runInstructions(std::uint64_t instructionLimit);
    static void reach(std::uint64_t& reached, std::uint32_t index) {
        reached = std::max<std::uint64_t>(reached, std::uint64_t{index} + 1);
    }
    // The stack held too few values for the instruction.
    void stackShort(std::uint32_t pops);
    [[noreturn]] static void raiseStackEmpty();
    [[noreturn]] static void raiseNoPoint(std::uint32_t zone, std::uint32_t index);
    void pushChecked(std::int32_t value);
    void pushEachChecked(const std::int32_t* values, std::size_t count);
    // Below this depth a push needs no check: the stack capacity and
    // maxStackElements lie above it.
    void settleUncheckedDepth();
    // The instructions after the current one up to the next position: the
    // body of a definition whose ENDF was just skipped to.
    Ref<InstructionSequence> definedBody() const;
    void vectorsChanged();

    struct CallRecord {
        Ref<InstructionSequence> sequence;
        std::size_t next;
        std::int32_t source;
        // Further runs of the body that LOOPCALL asks for.
        std::int32_t repeats = 0;
    };

    Ref<OpenType::TrueTypeFont> font_;
    std::vector<FunctionEntry> functions_;
    std::vector<InstructionDefinition> instructionDefinitions_;
    std::int32_t pixelsPerEmX_ = 0;
    std::int32_t pixelsPerEmY_ = 0;
    std::int32_t pointSize_ = 0;
    std::vector<StorageEntry> storage_;
    std::uint64_t storageReached_ = 0;
    std::uint64_t controlValuesReached_ = 0;
    std::uint64_t twilightPointsReached_ = 0;
    // What carries from one program to the next, as the accessors above show it.
    GraphicsState state_;
    std::int32_t freedomDotProjection_ = 0x4000;
    // 1 or 2 when moves go along x or y alone (see vectorsChanged).
    int singleAxisMove_ = 1;
    std::int32_t interpreterVersion_ = 35;
    bool renderFlags_ = true;
    bool lcdTarget_ = false;
    bool backwardCompatibility_ = false;
    bool compositeProgram_ = false;
    // IUP[x] and IUP[y] run under version 40's compatibility in this
    // program run.
    bool iupXDone_ = false;
    bool iupYDone_ = false;
    std::vector<Point> glyphZone_;
    std::vector<std::int32_t> stack_;
    std::vector<Point> twilightZone_;
    std::uint32_t twilightVisible_ = UINT32_MAX;
    ProgramKind kind_ = GlyphProgram;
    Ref<InstructionSequence> program_;
    std::size_t current_ = 0;
    bool started_ = false;
    Ref<InstructionSequence> sequence_;
    std::int32_t source_ = GlyphProgram;
    std::size_t next_ = 0;
    std::vector<CallRecord> callStack_;
    bool pedantic_ = false;
    std::int32_t unscaledScaleX_ = 0x10000;
    std::int32_t unscaledScaleY_ = 0x10000;
    std::int32_t controlValueScale_ = 0x10000;
    bool capacitiesSet_ = false;
    std::uint32_t stackCapacity_ = 0;
    std::uint32_t functionCapacity_ = 0;
    std::uint32_t instructionCapacity_ = 0;
    std::uint32_t callCapacity_ = 0;
    std::uint64_t loopLimit_ = UINT64_MAX;
    std::uint64_t loopsCounted_ = 0;
    std::uint64_t jumpsCounted_ = 0;
    // The maxp limits, read when the font is set, so that a push does not
    // go through the font's table parsing; without a font there are none.
    std::uint32_t maxStackElements_ = 0;
    std::uint32_t maxFunctionDefs_ = 0;
    std::uint32_t maxInstructionDefs_ = 0;
    bool limited_ = false;
    std::size_t uncheckedDepth_ = SIZE_MAX;
    MachineObserver* observer_ = nullptr;
};
