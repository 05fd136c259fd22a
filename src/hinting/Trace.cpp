/*
 * Records a program run by copying the machine's state before each instruction and comparing it
 * with the state afterwards. The font machine opens a run with runStarting, the machine calls
 * beforeInstruction and afterInstruction around each step, and runEnded closes the run.
 * beforeInstruction appends a step and takes the copies; finishStep fills in the rest of that last
 * step from the differences. Runs and steps share one GlyphTrace, where a run holds the index of
 * its first step, until take moves it out. Outside a recorded run the callbacks do nothing.
 */
#include "hinting/Trace.h"

#include <algorithm>

#include "hinting/FontMachine.h"
#include "instructions/InstructionTable.h"

namespace hinting {

namespace {

// The opcodes whose operands finishStep has to interpret: the calls for the function number on top
// of the stack, the writes for the index just below the value.
constexpr std::uint8_t callOpcode = 0x2B;
constexpr std::uint8_t loopCallOpcode = 0x2A;
constexpr std::uint8_t writeStorageOpcode = 0x42;
constexpr std::uint8_t writeCvtPixelsOpcode = 0x44;
constexpr std::uint8_t writeCvtFontUnitsOpcode = 0x70;

void addChange(std::vector<StateChange>& changes, StateField field, std::int32_t a, std::int32_t b = 0,
               std::int32_t c = 0) {
    StateChange change{field, {a, b, c}};
    changes.push_back(change);
}

// Compares values, not intentions: an instruction that sets a field to what it already held adds
// no change. The changes come in the fixed order of the calls below.
void compareStates(const Machine::GraphicsState& was, const Machine::GraphicsState& is,
                   std::vector<StateChange>& changes) {
    auto vector = [&](StateField field, const Machine::Vector& a, const Machine::Vector& b) {
        if (!(a == b)) addChange(changes, field, b.x, b.y);
    };
    auto value = [&](StateField field, std::int32_t a, std::int32_t b) {
        if (a != b) addChange(changes, field, b);
    };
    vector(StateField::ProjectionVector, was.projectionVector, is.projectionVector);
    vector(StateField::FreedomVector, was.freedomVector, is.freedomVector);
    vector(StateField::DualProjectionVector, was.dualProjectionVector, is.dualProjectionVector);
    value(StateField::ReferencePoint0, was.rp[0], is.rp[0]);
    value(StateField::ReferencePoint1, was.rp[1], is.rp[1]);
    value(StateField::ReferencePoint2, was.rp[2], is.rp[2]);
    value(StateField::ZonePointer0, was.zp[0], is.zp[0]);
    value(StateField::ZonePointer1, was.zp[1], is.zp[1]);
    value(StateField::ZonePointer2, was.zp[2], is.zp[2]);
    value(StateField::Loop, was.loop, is.loop);
    // The three parts make up one field, so a change in one records all three.
    if (was.roundPeriod != is.roundPeriod || was.roundPhase != is.roundPhase ||
        was.roundThreshold != is.roundThreshold)
        addChange(changes, StateField::RoundState, is.roundPeriod, is.roundPhase, is.roundThreshold);
    value(StateField::MinimumDistance, was.minimumDistance, is.minimumDistance);
    value(StateField::ControlValueCutIn, was.controlValueCutIn, is.controlValueCutIn);
    value(StateField::SingleWidthCutIn, was.singleWidthCutIn, is.singleWidthCutIn);
    value(StateField::SingleWidth, was.singleWidth, is.singleWidth);
    value(StateField::DeltaBase, was.deltaBase, is.deltaBase);
    value(StateField::DeltaShift, was.deltaShift, is.deltaShift);
    value(StateField::AutoFlip, was.autoFlip ? 1 : 0, is.autoFlip ? 1 : 0);
    value(StateField::InstructControl, was.instructControl, is.instructControl);
    value(StateField::ScanControl, was.scanControl, is.scanControl);
    value(StateField::ScanType, was.scanType, is.scanType);
}

void compareZones(std::uint8_t zone, const std::vector<Machine::Point>& was, const std::vector<Machine::Point>& is,
                  std::vector<TraceMove>& moved) {
    const std::size_t count = std::min(was.size(), is.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Machine::Point& a = was[i];
        const Machine::Point& b = is[i];
        // A touch counts even when the position stays: a point at x 64 that becomes touched in x
        // gives a move from 64 to 64 with x set. A flag that is cleared is not recorded.
        const bool x = a.x != b.x || (!a.touchedX && b.touchedX);
        const bool y = a.y != b.y || (!a.touchedY && b.touchedY);
        if (!x && !y) continue;
        moved.push_back(TraceMove{zone, static_cast<std::uint32_t>(i), a.x, a.y, b.x, b.y, x, y});
    }
}

}  // namespace

const char* programName(Machine::ProgramKind kind) {
    switch (kind) {
        case Machine::FontProgram: return "fpgm";
        case Machine::CvtProgram: return "prep";
        case Machine::GlyphProgram: break;
    }
    return "glyf";
}

const char* stateFieldName(StateField field) {
    switch (field) {
        case StateField::ProjectionVector: return "projection_vector";
        case StateField::FreedomVector: return "freedom_vector";
        case StateField::DualProjectionVector: return "dual_projection_vector";
        case StateField::ReferencePoint0: return "rp0";
        case StateField::ReferencePoint1: return "rp1";
        case StateField::ReferencePoint2: return "rp2";
        case StateField::ZonePointer0: return "zp0";
        case StateField::ZonePointer1: return "zp1";
        case StateField::ZonePointer2: return "zp2";
        case StateField::Loop: return "loop";
        case StateField::RoundState: return "round_state";
        case StateField::MinimumDistance: return "minimum_distance";
        case StateField::ControlValueCutIn: return "control_value_cut_in";
        case StateField::SingleWidthCutIn: return "single_width_cut_in";
        case StateField::SingleWidth: return "single_width";
        case StateField::DeltaBase: return "delta_base";
        case StateField::DeltaShift: return "delta_shift";
        case StateField::AutoFlip: return "auto_flip";
        case StateField::InstructControl: return "instruct_control";
        case StateField::ScanControl: return "scan_control";
        case StateField::ScanType: break;
    }
    return "scan_type";
}

// The machine keeps a pointer to this collector until the destructor clears it, so the machine
// must outlive the collector. The destructor sets null and restores no earlier collector, so two
// must not overlap on one machine.
TraceCollector::TraceCollector(FontMachine& machine, bool controlValueProgram)
    : machine_(machine), controlValueProgram_(controlValueProgram) {
    machine_.setTrace(this);
}

TraceCollector::~TraceCollector() { machine_.setTrace(nullptr); }

// Meant for between runs: runEnded and reported use the last run in trace_, which is gone after a
// take. The reset also restarts step indices at 0, so firstStep always refers to the steps taken
// with it.
GlyphTrace TraceCollector::take() {
    GlyphTrace taken = std::move(trace_);
    trace_ = GlyphTrace();
    return taken;
}

void TraceCollector::runStarting(Machine::ProgramKind kind, const util::String& label, std::uint16_t glyph) {
    recording_ = kind == Machine::GlyphProgram || (kind == Machine::CvtProgram && controlValueProgram_);
    pending_ = false;
    // Cleared even for a run that is not recorded, so no call frames carry over from a run that
    // stopped inside a function.
    frames_.clear();
    if (!recording_) return;
    TraceRun run;
    run.program = kind;
    run.label = label;
    if (kind == Machine::GlyphProgram) run.glyph = glyph;
    run.firstStep = trace_.steps.size();
    run.start = machine_.glyphZone();
    trace_.runs.push_back(std::move(run));
}

void TraceCollector::runEnded(const util::String& failure) {
    if (!recording_) return;
    // A step is still pending when its instruction never reached afterInstruction, as when it
    // failed. It is completed from the state the machine stopped in, and before the failure is
    // attached to it.
    if (pending_) finishStep(machine_);
    TraceRun& run = trace_.runs.back();
    run.end = machine_.glyphZone();
    run.failure = failure;
    // A failure before the run's first instruction has no step of its own; without this test it
    // would land on the last step of the previous run, or on none at all. run.failure holds it
    // either way.
    if (!failure.isAbsent() && trace_.steps.size() > run.firstStep) addWarning(failure);
    recording_ = false;
}

void TraceCollector::reported(const util::String& message) {
    if (recording_ && trace_.steps.size() > trace_.runs.back().firstStep) addWarning(message);
}

// Needs at least one step, which both callers check. Several messages on one step are joined, as
// in "first; second".
void TraceCollector::addWarning(const util::String& text) {
    util::String& warning = trace_.steps.back().warning;
    if (!warning.isAbsent()) warning += "; ";
    warning += text;
}

void TraceCollector::beforeInstruction(const Machine& machine, const Instruction& instruction) {
    if (!recording_) return;
    const std::size_t depth = machine.callDepth();
    // Drops the frames of calls that have returned since the last step, so that the last frame
    // left names the body this instruction is in.
    if (frames_.size() > depth) frames_.resize(depth);
    TraceStep step;
    step.program = machine.currentSource();
    if (!frames_.empty()) {
        step.function = frames_.back().function;
        step.definedInstruction = frames_.back().definedInstruction;
    }
    step.offset = instruction.offset();
    step.depth = static_cast<std::uint32_t>(depth);
    step.opcode = instruction.opcode();
    trace_.steps.push_back(std::move(step));
    stack_ = machine.stack();
    // The machine replaces a stack too short for the instruction with
    // zeros, which the instruction then pops.
    const InstructionInfo* row = findInstruction(instruction.opcode());
    // The whole copy is replaced, not padded: with only 5 on the stack and two values to pop, it
    // becomes 0, 0. A pedantic machine's short stack is kept as found.
    if (row && stack_.size() < row->pops && !machine.pedantic()) stack_.assign(row->pops, 0);
    state_ = machine.graphicsState();
    // Both zones are copied for each recorded instruction, so the cost of a trace grows with the
    // points times the steps.
    glyphZone_ = machine_.glyphZone();
    twilightZone_ = machine_.twilightZone();
    depth_ = depth;
    pending_ = true;
}

void TraceCollector::afterInstruction(const Machine& machine, const Instruction&) {
    if (recording_ && pending_) finishStep(machine);
}

// Reached from afterInstruction, or from runEnded for a step that was cut short. Clearing pending_
// first keeps a step from being completed twice.
void TraceCollector::finishStep(const Machine& machine) {
    pending_ = false;
    TraceStep& step = trace_.steps.back();

    // The values below those the instruction took stay; it takes at least
    // the fixed count of its row.
    const std::vector<std::int32_t>& stack = machine.stack();
    const InstructionInfo* row = findInstruction(step.opcode);
    const std::size_t fixed = row ? row->pops : 0;
    // kept is the length of the untouched bottom part. With 9 5 6 before, 9 8 after and a fixed
    // count of 1, it starts at 2; the loop finds 5 against 8 and lowers it to 1, so 5 6 was popped
    // and 8 pushed. A stack shorter than the fixed count keeps nothing, and whatever remains
    // counts as pushed.
    std::size_t kept = stack_.size() >= fixed ? std::min(stack_.size() - fixed, stack.size()) : 0;
    for (std::size_t i = 0; i < kept; ++i) {
        if (stack_[i] != stack[i]) {
            kept = i;
            break;
        }
    }
    step.popped.assign(stack_.begin() + static_cast<std::ptrdiff_t>(kept), stack_.end());
    step.pushed.assign(stack.begin() + static_cast<std::ptrdiff_t>(std::min(kept, stack.size())), stack.end());

    compareStates(state_, machine.graphicsState(), step.state);
    compareZones(0, twilightZone_, machine_.twilightZone(), step.moved);
    compareZones(1, glyphZone_, machine_.glyphZone(), step.moved);

    if (stack_.size() >= 2) {
        // Read from the copy, since the instruction has already popped its operands. A negative
        // index becomes a very large unsigned one and fails the bounds tests below.
        const auto index = static_cast<std::uint32_t>(stack_[stack_.size() - 2]);
        if (step.opcode == writeStorageOpcode && index < machine_.storage().size())
            step.storage.emplace_back(index, machine_.storage()[index].value);
        // The value is read back from the machine instead of taken from the operand, because a
        // write in font units is scaled before it is stored.
        if ((step.opcode == writeCvtPixelsOpcode || step.opcode == writeCvtFontUnitsOpcode) &&
            index < machine_.controlValueCount())
            step.cvt.emplace_back(index, machine_.readCvt(index));
    }

    const std::size_t depth = machine.callDepth();
    // The instruction entered a body. For both calls the function number is on top, a loop call's
    // count lying below it; any other opcode that deepens the calls is running its own definition.
    if (depth > depth_) {
        Frame frame;
        if ((step.opcode == callOpcode || step.opcode == loopCallOpcode) && !stack_.empty())
            frame.function = static_cast<std::uint32_t>(stack_.back());
        else
            frame.definedInstruction = step.opcode;
        // Keeps one frame for each level: going from depth 1 to 2 trims to one frame and adds the
        // second, so frames_.size() equals the depth again.
        frames_.resize(depth_);
        frames_.push_back(frame);
    } else if (depth < frames_.size()) {
        frames_.resize(depth);
    }
}

}  // namespace hinting
