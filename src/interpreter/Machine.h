#pragma once
// The TrueType interpreter on which instruction objects execute: stack,
// storage, functions and calls, the position in the instruction stream, the
// graphics state and the two zones of points. A concrete machine supplies
// the storage and control value table, decides what a breached limit means,
// fills the zones and runs a program; the instructions only use the
// operations below.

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

    std::vector<Ref<Instruction>> instructions;
};

class Machine {
public:
    enum ProgramKind : std::int32_t { FontProgram = 1, CvtProgram = 2, GlyphProgram = 3 };

    // Coordinates in 26.6.
    struct Point {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t originalX = 0;
        std::int32_t originalY = 0;
        bool onCurve = true;
        bool touchedX = false;
        bool touchedY = false;
        bool endOfContour = false;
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
    };

    struct StorageEntry {
        std::int32_t value = 0;
        bool initialised = false;
    };

    // Components in 2.14.
    struct Vector {
        std::int16_t x = 0;
        std::int16_t y = 0;
    };

    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    virtual ~Machine();

    // A limit the data should respect but whose breach does not stop
    // execution: stack depth, number of functions.
    virtual void report(const Ref<OpenType::Exception>& problem) = 0;
    virtual void writeStorage(std::uint32_t index, std::int32_t value) = 0;
    virtual void writeCvtPixels(std::uint32_t index, std::int32_t value) = 0;
    virtual void writeCvtFontUnits(std::uint32_t index, std::int32_t value) = 0;
    virtual std::int32_t readCvt(std::uint32_t index) = 0;

    // Setting up a run; what a driver of the machine supplies.
    // The font's maxp limits are read here; without a font nothing is limited.
    void setFont(const Ref<OpenType::TrueTypeFont>& font);
    // Starts the program from its first instruction with an empty call stack.
    void loadProgram(ProgramKind kind, const Ref<InstructionSequence>& program);
    // Executes until the end of the current sequence. Each instruction
    // counts against the limit; a program still running after that many
    // raises, since a jump or a call can otherwise make it run forever.
    // Before an instruction runs, the stack must hold the values its row of
    // the instruction table says it pops (the loop points and delta pairs
    // included), or it raises "Stack empty" with nothing popped.
    void run(std::uint64_t instructionLimit);
    void setPixelsPerEm(std::int32_t x, std::int32_t y);
    void setPointSize(std::int32_t size) { pointSize_ = size; }
    std::vector<Point>& glyphZone() { return glyphZone_; }
    std::vector<Point>& twilightZone() { return twilightZone_; }
    std::vector<StorageEntry>& storage() { return storage_; }
    const std::vector<std::int32_t>& stack() const { return stack_; }
    const std::vector<FunctionEntry>& functions() const { return functions_; }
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
    // The flags INSTCTRL sets in the control value program (bit 0: no
    // glyph programs, bit 1: default graphics state for them, bit 2: no
    // backward compatibility); they are carried to the glyph programs.
    std::uint8_t instructControl() const { return instructControl_; }
    void setInstructControl(std::uint8_t flags) { instructControl_ = flags; }
    // Version 40's backward compatibility with hinting in x, which a glyph
    // program may switch with INSTCTRL selector 3.
    bool backwardCompatibility() const { return backwardCompatibility_; }
    void setBackwardCompatibility(bool on) { backwardCompatibility_ = on; }

    // Stack and storage.
    void push(std::int32_t value);
    std::int32_t pop();
    std::int32_t readStorage(std::uint32_t index) const;
    void clearStack() { stack_.clear(); }
    // The k-th value from the top (1 is the top), for 1 <= k <= depth.
    std::int32_t stackElement(std::uint32_t k) const { return stack_[stack_.size() - k]; }
    // Moves the k-th value from the top to the top, for 1 <= k <= depth.
    void moveStackElementToTop(std::uint32_t k);

    // Control flow.
    Ref<Instruction> nextInstruction();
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
    std::int32_t loop() const { return loop_; }
    void setLoop(std::int32_t count) { loop_ = count; }
    bool autoFlip() const { return autoFlip_; }
    void setAutoFlip(bool on);
    std::int32_t controlValueCutIn() const { return controlValueCutIn_; }
    void setControlValueCutIn(std::int32_t value) { controlValueCutIn_ = value; }
    std::int32_t deltaBase() const { return deltaBase_; }
    void setDeltaBase(std::int32_t value) { deltaBase_ = value; }
    std::int32_t deltaShift() const { return deltaShift_; }
    void setDeltaShift(std::int32_t value) { deltaShift_ = value; }
    std::int32_t minimumDistance() const { return minimumDistance_; }
    void setMinimumDistance(std::int32_t value) { minimumDistance_ = value; }
    std::int32_t singleWidthCutIn() const { return singleWidthCutIn_; }
    void setSingleWidthCutIn(std::int32_t value) { singleWidthCutIn_ = value; }
    std::int32_t singleWidth() const { return singleWidth_; }
    void setSingleWidth(std::int32_t value) { singleWidth_ = value; }
    std::int32_t roundPeriod() const { return roundPeriod_; }
    std::int32_t roundPhase() const { return roundPhase_; }
    std::int32_t roundThreshold() const { return roundThreshold_; }
    void setRoundState(std::int32_t period, std::int32_t phase, std::int32_t threshold);
    // Only known in the cvt program and the glyph program.
    std::int32_t pointSize() const;

    // Vectors, given in 18.14 and stored normalised in 2.14.
    Vector projectionVector() const { return projectionVector_; }
    Vector dualProjectionVector() const { return dualProjectionVector_; }
    Vector freedomVector() const { return freedomVector_; }
    // Also sets the dual projection vector.
    void setProjectionVector(std::int32_t x, std::int32_t y);
    void setFreedomVector(std::int32_t x, std::int32_t y);
    void setDualProjectionVector(std::int32_t x, std::int32_t y);
    // Projections of a point's position in 26.6.
    std::int32_t projectCurrent(std::uint32_t zone, std::uint32_t point) const;
    std::int32_t projectOriginal(std::uint32_t zone, std::uint32_t point, bool dual) const;
    std::int32_t applyRounding(std::int32_t value) const;
    // Pixels per em along the projection vector; only known in the cvt
    // program and the glyph program.
    std::int32_t pixelsPerEm() const;
    // Decode a super-rounding selector into the rounding state.
    void superRound(std::int32_t selector);
    void superRound45(std::int32_t selector);

    // Points. A zone number other than 0 selects the glyph zone.
    const Point& point(std::uint32_t zone, std::uint32_t index) const;
    void movePoint(std::uint32_t zone, std::uint32_t index, std::int32_t target);
    void moveOriginal(std::uint32_t twilightIndex, std::int32_t target);
    void shiftPoint(std::uint32_t zone, std::uint32_t index, std::int32_t distance, bool touch);
    void setCurrent(std::uint32_t zone, std::uint32_t index, std::int32_t x, std::int32_t y);
    void setOriginal(std::uint32_t twilightIndex, std::int32_t x, std::int32_t y);
    std::int32_t currentX(std::uint32_t zone, std::uint32_t index) const { return point(zone, index).x; }
    std::int32_t currentY(std::uint32_t zone, std::uint32_t index) const { return point(zone, index).y; }
    std::int32_t originalX(std::uint32_t zone, std::uint32_t index) const { return point(zone, index).originalX; }
    std::int32_t originalY(std::uint32_t zone, std::uint32_t index) const { return point(zone, index).originalY; }
    void untouch(std::uint32_t index);
    bool onCurve(std::uint32_t index) const;
    void setOnCurve(std::uint32_t index, bool on);
    // The index of the point that ends contour n of the glyph zone.
    std::uint32_t contourEnd(std::uint32_t n) const;
    // The points of a zone that zone shifting moves: for the glyph zone the
    // outline points without the four phantom points.
    std::uint32_t shiftablePoints(std::uint32_t zone) const;

    // The algorithms of the point instructions, on the current state.
    std::int32_t directDistance(std::uint32_t index, std::uint8_t flags);
    std::int32_t indirectDistance(std::uint32_t index, std::int32_t cvt, std::uint8_t flags);
    // Places a twilight point on rp0 before it is moved to a distance.
    void prepareTwilightPoint(std::uint32_t index, std::int32_t distance);
    std::int32_t interpolationTarget(std::uint32_t index) const;
    void interpolateUntouched(bool xAxis);
    void intersect(std::uint32_t point, std::uint32_t a0, std::uint32_t a1, std::uint32_t b0, std::uint32_t b1);
    // The shift a delta exception's argument asks for, none when the
    // argument is for another size.
    std::optional<std::int32_t> deltaAmount(std::int64_t base, std::int32_t ppem, std::int32_t argument) const;

private:
    void checkStack(const Instruction& instruction) const;
    // The instructions after the current one up to the next position: the
    // body of a definition whose ENDF was just skipped to.
    Ref<InstructionSequence> definedBody() const;
    const std::vector<Point>& zone(std::uint32_t zone) const;
    Point& modifiablePoint(std::uint32_t zone, std::uint32_t index);
    // Moves the current position of a point, or its original one, along the
    // freedom vector until its projection on the projection vector reaches
    // target (26.6); the travel is the distance over the dot product of the
    // two vectors.
    Point& moveAlongFreedomVector(std::uint32_t zone, std::uint32_t index, std::int32_t target, bool original);
    Point& glyphPoint(std::uint32_t index, const char* tooHigh);
    std::int32_t dotProduct(std::int64_t x, std::int64_t y, Vector vector) const;
    void setVector(Vector& target, std::int32_t x, std::int32_t y);
    void superRoundWith(std::int32_t selector, const std::int32_t (&periods)[3], const char* error, bool precise);
    void touch(Point& point) const;

    struct CallRecord {
        Ref<InstructionSequence> sequence;
        std::size_t next;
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
    bool autoFlip_ = true;
    std::int32_t controlValueCutIn_ = 68;
    std::int32_t deltaBase_ = 9;
    std::int32_t deltaShift_ = 3;
    Vector dualProjectionVector_{16384, 0};
    Vector freedomVector_{16384, 0};
    Vector projectionVector_{16384, 0};
    std::int32_t loop_ = 1;
    std::int32_t minimumDistance_ = 64;
    std::int32_t roundPeriod_ = 64;
    std::int32_t roundPhase_ = 0;
    std::int32_t roundThreshold_ = 32;
    std::int32_t rp_[3] = {0, 0, 0};
    std::uint8_t zp_[3] = {1, 1, 1};
    std::int32_t singleWidthCutIn_ = 0;
    std::int32_t singleWidth_ = 0;
    std::uint8_t instructControl_ = 0;
    std::int32_t interpreterVersion_ = 35;
    bool renderFlags_ = true;
    bool backwardCompatibility_ = false;
    std::vector<Point> glyphZone_;
    std::vector<std::int32_t> stack_;
    std::vector<Point> twilightZone_;
    ProgramKind kind_ = GlyphProgram;
    Ref<InstructionSequence> program_;
    std::size_t current_ = 0;
    Ref<InstructionSequence> sequence_;
    std::size_t next_ = 0;
    std::vector<CallRecord> callStack_;
    // The maxp limits, read when the font is set, so that a push does not
    // go through the font's table parsing; without a font there are none.
    std::uint32_t maxStackElements_ = 0;
    std::uint32_t maxFunctionDefs_ = 0;
    std::uint32_t maxInstructionDefs_ = 0;
    bool limited_ = false;
};
