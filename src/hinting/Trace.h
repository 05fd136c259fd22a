#pragma once
// A record of every instruction a glyph's load runs at a size, and with it
// the control value program's when asked: for each instruction what it took
// from the stack and left there, the graphics state it changed, the points
// it moved, the control values and storage it wrote and the warnings it
// drew. It is made by watching the font machine run (Machine's observer),
// from the differences of the state around each instruction, so that the
// machine runs exactly as it does untraced.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "interpreter/Machine.h"
#include "util/String.h"

namespace hinting {

class FontMachine;

// Where the instruction of a compiled program came from, for a step to
// show beside the bytecode; a font's own code has none. A step is found by
// its program, function (fpgm) or run's glyph (glyf), and offset.
struct TraceSource {
    util::String file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    util::String text;
};

// A point a step moved, or touched without moving, in 26.6.
struct TraceMove {
    std::uint8_t zone = 1;
    std::uint32_t point = 0;
    std::int32_t fromX = 0;
    std::int32_t fromY = 0;
    std::int32_t toX = 0;
    std::int32_t toY = 0;
    // The axes on which the step moved the point or set its touch flag.
    bool x = false;
    bool y = false;
};

// The parts of the graphics state a step can change.
enum class StateField : std::uint8_t {
    ProjectionVector,
    FreedomVector,
    DualProjectionVector,
    ReferencePoint0,
    ReferencePoint1,
    ReferencePoint2,
    ZonePointer0,
    ZonePointer1,
    ZonePointer2,
    Loop,
    RoundState,
    MinimumDistance,
    ControlValueCutIn,
    SingleWidthCutIn,
    SingleWidth,
    DeltaBase,
    DeltaShift,
    AutoFlip,
    InstructControl,
    ScanControl,
    ScanType,
};

// The field's new value: a vector's two 2.14 components, the round state's
// period, phase and threshold in 26.6, or the one value of the others.
struct StateChange {
    StateField field;
    std::int32_t values[3] = {0, 0, 0};
};

// The table a program comes from, as a trace names it: "fpgm", "prep" or
// "glyf".
const char* programName(Machine::ProgramKind kind);

struct TraceStep {
    // The program the instruction belongs to: a function's is the one that
    // defined it.
    Machine::ProgramKind program = Machine::GlyphProgram;
    // The function whose body the instruction is in; none outside one.
    std::optional<std::uint32_t> function;
    // The opcode whose IDEF body the instruction is in, instead.
    std::optional<std::uint8_t> definedInstruction;
    std::int32_t offset = 0;
    // The calls the instruction is inside: 0 in the program itself.
    std::uint32_t depth = 0;
    std::uint8_t opcode = 0;
    // Bottom to top, as on the stack.
    std::vector<std::int32_t> popped;
    std::vector<std::int32_t> pushed;
    std::vector<StateChange> state;
    std::vector<TraceMove> moved;
    // Index and value written.
    std::vector<std::pair<std::uint32_t, std::int32_t>> cvt;
    std::vector<std::pair<std::uint32_t, std::int32_t>> storage;
    // What the machine reported while the instruction ran, and the failure
    // that stopped the program there; absent when nothing.
    util::String warning;
    std::optional<TraceSource> source;
};

// One program run of the load: the glyph's program (for a composite, each
// component's that has one, then the composite's own), or the control value
// program (twice per size, as the rasteriser runs it).
struct TraceRun {
    Machine::ProgramKind program = Machine::GlyphProgram;
    // What the run's warnings name it: "glyph 36 "A"", "size 12".
    util::String label;
    // The glyph whose program it is (a component's, for its own program).
    std::uint16_t glyph = 0;
    // Its steps, from this one to the next run's first.
    std::size_t firstStep = 0;
    // The glyph zone as the run found it and as it left it; empty for the
    // control value program.
    std::vector<Machine::Point> start;
    std::vector<Machine::Point> end;
    // What stopped the program, absent when it ran to its end.
    util::String failure;
};

struct GlyphTrace {
    std::vector<TraceRun> runs;
    std::vector<TraceStep> steps;
};

// Collects the runs of the machine it is made with, until it goes.
class TraceCollector final : public MachineObserver {
public:
    // The control value program's runs are recorded only when asked; the
    // font program's never (its FDEFs run nothing).
    TraceCollector(FontMachine& machine, bool controlValueProgram);
    ~TraceCollector() override;
    TraceCollector(const TraceCollector&) = delete;
    TraceCollector& operator=(const TraceCollector&) = delete;

    // What was recorded since the last take, and a fresh start.
    GlyphTrace take();

    // The font machine's side: a run begins with the program loaded and
    // the glyph zone filled, the machine reports a fault, a run ends.
    void runStarting(Machine::ProgramKind kind, const util::String& label, std::uint16_t glyph);
    void reported(const util::String& message);
    void runEnded(const util::String& failure);

    // MachineObserver
    void beforeInstruction(const Machine& machine, const Instruction& instruction) override;
    void afterInstruction(const Machine& machine, const Instruction& instruction) override;

private:
    void finishStep(const Machine& machine);
    void addWarning(const util::String& text);

    struct Frame {
        std::optional<std::uint32_t> function;
        std::optional<std::uint8_t> definedInstruction;
    };

    FontMachine& machine_;
    bool controlValueProgram_;
    bool recording_ = false;
    // Between an instruction's start and its end.
    bool pending_ = false;
    GlyphTrace trace_;
    std::vector<Frame> frames_;
    // The state before the pending instruction.
    std::vector<std::int32_t> stack_;
    Machine::GraphicsState state_;
    std::vector<Machine::Point> glyphZone_;
    std::vector<Machine::Point> twilightZone_;
    std::size_t depth_ = 0;
};

// The name a field goes by in a trace's document.
const char* stateFieldName(StateField field);

}  // namespace hinting
