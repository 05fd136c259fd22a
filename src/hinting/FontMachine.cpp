#include "hinting/FontMachine.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "OpenType/ByteStream.h"
#include "OpenType/Component.h"
#include "OpenType/Glyph.h"
#include "OpenType/HeadTable.h"
#include "OpenType/HheaTable.h"
#include "OpenType/MaxpTable.h"
#include "OpenType/PostTable.h"
#include "hinting/Trace.h"
#include "instructions/Decoder.h"
#include "interpreter/Fixed.h"
#include "interpreter/InstructionException.h"
#include "instructions/InstructionTable.h"
#include "util/Counting.h"
#include "util/OverflowException.h"
#include "util/Parallel.h"

namespace hinting {

namespace {

using fixedpoint::mulFix;
using fixedpoint::narrow32;

std::int64_t pixelRound(std::int64_t value) { return (value + 32) & ~std::int64_t{63}; }

// A failure that ends the whole glyph: a broken composite, or in pedantic
// mode a failing glyph program.
struct GlyphFailure {
    util::String text;
};

util::String joined(const std::vector<util::String>& messages) {
    util::String text;
    for (const util::String& m : messages) {
        if (!text.isAbsent()) text += "; ";
        text += m;
    }
    return text;
}

const char* programText(Machine::ProgramKind kind) {
    switch (kind) {
        case Machine::FontProgram: return "font program";
        case Machine::CvtProgram: return "control value program";
        case Machine::GlyphProgram: break;
    }
    return "glyph program";
}

Ref<OpenType::ByteBuffer> tableData(OpenType::TrueTypeFont& font, OpenType::Tag tag) {
    Ref<OpenType::Table> table = font.table(tag, false);
    if (!table) return {};
    return table->fileData();
}

std::uint16_t u16(const OpenType::ByteBuffer& data, std::uint32_t offset) {
    return static_cast<std::uint16_t>(data.data()[offset] << 8 | data.data()[offset + 1]);
}

// A push that runs past the end of its program, standing for the bytes
// from it to the end: the rasteriser fails on it when execution reaches it,
// and not when a jump leaves the program before.
class DamagedPush final : public Instruction {
public:
    DamagedPush(std::uint8_t opcode, std::int32_t offset, std::int32_t size, const util::String& damage)
        : Instruction(opcode), size_(size), damage_(damage) {
        setOffset(offset);
    }
    void execute(Machine&) override { throw OpenType::InstructionException(damage_); }
    util::String describe() const override { return "Damaged push"; }
    int size() const override { return size_; }

private:
    std::int32_t size_;
    util::String damage_;
};

// The program decoded up to any damage, which follows as a DamagedPush;
// namesItself tells whether an instruction holds the name (that push, an
// undefined opcode).
Ref<InstructionSequence> decoded(const Ref<OpenType::ByteBuffer>& code, const util::String& name,
                                 bool* namesItself = nullptr) {
    auto program = makeRef<InstructionSequence>();
    if (!code) return program;
    util::String damage = decodeInstructionsUpToDamage(*code, name, program->instructions);
    if (namesItself) {
        *namesItself = !damage.isAbsent();
        for (const Ref<Instruction>& instruction : program->instructions)
            if (!findInstruction(instruction->opcode())) *namesItself = true;
    }
    if (!damage.isAbsent()) {
        std::int32_t offset = 0;
        if (!program->instructions.empty())
            offset = program->instructions.back()->offset() + program->instructions.back()->size();
        auto size = static_cast<std::int32_t>(code->size()) - offset;
        program->instructions.push_back(makeRef<DamagedPush>(code->data()[offset], offset, size, damage));
    }
    return program;
}

}  // namespace

struct FontMachine::Load {
    // The outline assembled so far: current positions in 26.6, flags.
    std::vector<Point> points;
    // The phantom points the loader keeps (current positions).
    Phantoms phantoms;
    // The composites being loaded, to refuse one that contains itself.
    std::vector<std::uint16_t> composites;
    // The glyph asked for, which a label deeper than its own components
    // names instead of every composite in between.
    std::uint16_t top = 0;
};

// Tells the machine of each instruction before it runs, and passes both
// ends on to the trace when one is set.
class FontMachine::AlignmentWatch final : public MachineObserver {
public:
    explicit AlignmentWatch(FontMachine& machine) : machine_(machine) {}
    MachineObserver* next = nullptr;

    void beforeInstruction(const Machine& machine, const Instruction& instruction) override {
        machine_.noteAlignment(instruction);
        if (next) next->beforeInstruction(machine, instruction);
    }
    void afterInstruction(const Machine& machine, const Instruction& instruction) override {
        if (next) next->afterInstruction(machine, instruction);
    }

private:
    FontMachine& machine_;
};

FontMachine::FontMachine(const Ref<OpenType::TrueTypeFont>& font, const HintOptions& options)
    : font_(font), options_(options) {
    setPedantic(options.pedantic);
    setInterpreterVersion(options.interpreterVersion);
    setLcdTarget(options.interpreterVersion == 40 && options.loadTarget() == LoadTarget::Lcd);
    readTables();
}

FontMachine::~FontMachine() = default;

void FontMachine::readTables() {
    OpenType::TrueTypeFont& font = *font_;
    unitsPerEm_ = font.head()->unitsPerEm();
    if (unitsPerEm_ == 0) throw OpenType::Exception("The font's units per em are 0");
    Ref<OpenType::MaxpTable> maxp = font.maxp();
    maxStorage_ = maxp->maxStorage();
    numGlyphs_ = font.glyphCount();
    // With room for 4 more, as for the phantom points.
    twilightSize_ = std::min<std::uint32_t>(maxp->maxTwilightPoints(), 0xFFFF - 4) + 4;
    // The rasteriser keeps some room on the stack beyond what maxp says,
    // and room for at least 64 functions.
    setCapacities(static_cast<std::uint32_t>(maxp->maxStackElements()) + 32,
                  std::max<std::uint32_t>(64, maxp->maxFunctionDefs()), maxp->maxInstructionDefs(), 32);

    if (Ref<OpenType::ByteBuffer> values = tableData(font, "cvt ")) {
        for (std::uint32_t i = 0; i + 1 < values->size(); i += 2)
            unscaledCvt_.push_back(static_cast<std::int16_t>(u16(*values, i)));
    }
    fontProgram_ = decoded(tableData(font, "fpgm"), "fpgm");
    cvtProgram_ = decoded(tableData(font, "prep"), "prep");

    Ref<OpenType::HheaTable> hhea = font.hhea();
    ascender_ = hhea->ascender();
    descender_ = hhea->descender();
    Ref<OpenType::ByteBuffer> os2 = tableData(font, "OS/2");
    if (os2 && os2->size() >= 72) {
        ascender_ = static_cast<std::int16_t>(u16(*os2, 68));
        descender_ = static_cast<std::int16_t>(u16(*os2, 70));
    }
    Ref<OpenType::ByteBuffer> vhea = tableData(font, "vhea");
    Ref<OpenType::ByteBuffer> vmtx = tableData(font, "vmtx");
    if (vhea && vmtx && vhea->size() >= 36) {
        hasVerticalMetrics_ = true;
        std::uint32_t longMetrics = u16(*vhea, 34);
        std::uint16_t lastAdvance = 0;
        for (std::uint32_t i = 0; i < numGlyphs_; ++i) {
            std::uint32_t offset = i < longMetrics ? 4 * i : 4 * longMetrics + 2 * (i - longMetrics);
            if (i < longMetrics && offset + 4 <= vmtx->size()) {
                lastAdvance = u16(*vmtx, offset);
                topBearings_.push_back(static_cast<std::int16_t>(u16(*vmtx, offset + 2)));
            } else if (i >= longMetrics && offset + 2 <= vmtx->size()) {
                topBearings_.push_back(static_cast<std::int16_t>(u16(*vmtx, offset)));
            } else {
                topBearings_.push_back(0);
            }
            advanceHeights_.push_back(lastAdvance);
        }
    }
    readDeviceWidths();
}

// hdmx: a record of whole-pixel advances per size, which replaces the
// hinted advance where the font has one for the size. The rasteriser only
// takes a table whose records have the size the glyph count asks for.
void FontMachine::readDeviceWidths() {
    Ref<OpenType::ByteBuffer> hdmx = tableData(*font_, "hdmx");
    if (!hdmx || hdmx->size() < 8 || font_->post()->isFixedPitch() != 0) return;
    std::uint32_t records = static_cast<std::int16_t>(u16(*hdmx, 2)) & 0xFFFFu;
    std::uint32_t recordSize = static_cast<std::uint32_t>(u16(*hdmx, 4)) << 16 | u16(*hdmx, 6);
    if (recordSize >= 0xFFFF0000u) recordSize &= 0xFFFFu;
    if (u16(*hdmx, 0) != 0 || records == 0 || records > 255) return;
    if (recordSize != ((static_cast<std::uint32_t>(numGlyphs_) + 2 + 3) & ~3u)) return;
    if (8 + static_cast<std::uint64_t>(records) * recordSize > hdmx->size()) return;
    for (std::uint32_t r = 0; r < records; ++r) {
        const std::uint8_t* record = hdmx->data() + 8 + r * recordSize;
        DeviceWidths widths;
        widths.ppem = record[0];
        widths.widths.assign(record + 2, record + 2 + numGlyphs_);
        deviceWidths_.push_back(std::move(widths));
    }
}

// Made once per glyph: every load names its glyph, though few say
// anything.
util::String FontMachine::glyphLabel(std::uint16_t index) {
    if (labels_.size() <= index) labels_.resize(std::size_t{index} + 1);
    util::String& label = labels_[index];
    if (label.isAbsent()) {
        label = "glyph " + util::String::fromUnsigned(index);
        const util::String& name = font_->glyph(index)->name();
        if (!name.isAbsent()) label += " \"" + name + "\"";
    }
    return label;
}

// Built only where a message or the trace needs it.
util::String FontMachine::labelText(const LoadName& name) {
    util::String label = glyphLabel(name.index);
    if (name.depth == 0) return label;
    return label + " (component of " + glyphLabel(name.parent) +
           (name.depth > 1 ? ", in " + glyphLabel(name.top) : util::String("")) + ")";
}

util::String FontMachine::contextText() {
    if (sizeContext_) return util::String("size ") + util::String::fromInt(ppem_);
    return labelText(context_);
}

void FontMachine::warn(const util::String& text) {
    if (!warnings_) return;
    constexpr std::size_t limit = 50;
    if (warnings_->size() > limit) return;
    if (warnings_->size() == limit) {
        warnings_->push_back("further warnings left out");
        return;
    }
    if (std::find(warnings_->begin(), warnings_->end(), text) == warnings_->end()) warnings_->push_back(text);
}

// Where the current instruction is: the program it comes from (a function
// of the font program, say, called from a glyph program) and its offset.
util::String FontMachine::where() {
    util::String text = contextText() + ", " + programText(currentSource());
    if (currentSource() != programKind()) text += " (called from the " + util::String(programText(programKind())) + ")";
    if (const Instruction* instruction = currentInstruction())
        text += ", offset " + util::String::fromInt(instruction->offset());
    return text;
}

void FontMachine::report(const Ref<OpenType::Exception>& problem) {
    if (trace_) trace_->reported(joined(problem->messages()));
    warn(where() + ": " + joined(problem->messages()));
}

void FontMachine::setTrace(TraceCollector* trace) {
    trace_ = trace;
    if (watch_) watch_->next = trace;
    else setObserver(trace);
}

void FontMachine::recordAlignments(ControlValueNames names) {
    controlValueNames_ = std::move(names);
    if (!watch_) watch_ = std::make_unique<AlignmentWatch>(*this);
    watch_->next = trace_;
    setObserver(watch_.get());
}

// Reads what the instruction is about to take, as it will take it: the
// stack's two top values (zeros where the stack is short, as the machine
// fills it), and skips what the instruction would skip as out of range.
void FontMachine::noteAlignment(const Instruction& instruction) {
    const std::uint8_t opcode = instruction.opcode();
    const bool miap = opcode == 0x3E || opcode == 0x3F;
    if (programKind() != GlyphProgram || (!miap && opcode < 0xE0)) return;
    const std::vector<std::int32_t>& values = stack();
    const bool full = values.size() >= 2;
    const std::uint32_t index = full ? static_cast<std::uint32_t>(stackElement(1)) : 0;
    const std::uint32_t point = full ? static_cast<std::uint32_t>(stackElement(2)) : 0;
    const std::uint32_t pointZone = zonePointer(miap ? 0 : 1);
    if (point >= zoneSize(pointZone) || index >= controlValueCount()) return;
    const std::int64_t value = readCvt(index);
    ControlValueAlignment alignment;
    alignment.index = index;
    const Vector pv = projectionVector();
    alignment.axis = pv == Vector{0x4000, 0}   ? ControlValueAlignment::Axis::X
                     : pv == Vector{0, 0x4000} ? ControlValueAlignment::Axis::Y
                                               : ControlValueAlignment::Axis::Other;
    if (miap) {
        alignment.position = value;
    } else {
        const std::uint32_t referenceZone = zonePointer(0);
        const auto reference = static_cast<std::uint32_t>(referencePoint(0));
        if (reference >= zoneSize(referenceZone)) return;
        // The distance keeps the side of the original one, as the
        // instruction turns it; a twilight point's original place is
        // first put at the value from the reference point.
        std::int64_t original;
        const Point& r = this->point(referenceZone, reference);
        if (pointZone == 0) {
            const Vector fv = freedomVector();
            original = dualProject(fixedpoint::mulFix14(value, fv.x), fixedpoint::mulFix14(value, fv.y));
        } else {
            const Point& p = this->point(pointZone, point);
            original = dualProject(std::int64_t{p.originalX} - r.originalX, std::int64_t{p.originalY} - r.originalY);
        }
        const std::int64_t distance = autoFlip() && (original < 0) != (value < 0) ? -value : value;
        alignment.position = std::int64_t{projectCurrent(referenceZone, reference)} + distance;
        alignment.relative = true;
        if (referenceZone != 0 && reference + 4 < zoneSize(referenceZone)) alignment.fromPoint = static_cast<std::uint32_t>(zoneFirst_ + reference);
    }
    for (const Noted& noted : noted_)
        if (noted.alignment == alignment && noted.zoneFirst == zoneFirst_) return;
    // More than a picture can show; a program that loops over its moves
    // would otherwise make this search long.
    constexpr std::size_t kept = 256;
    if (noted_.size() < kept) noted_.push_back({alignment, zoneFirst_});
}

void FontMachine::writeStorage(std::uint32_t index, std::int32_t value) {
    // A write reaches storage as a read does.
    readingStorage(index);
    if (index >= storage().size()) {
        forgive("Storage index " + util::String::fromUnsigned(index) + " out of range");
        return;
    }
    // What a glyph program writes is dropped when it ends: the value it
    // replaces is kept to be put back.
    StorageEntry& entry = storage()[index];
    if (programKind() == GlyphProgram) storageWritten_.push_back({index, entry});
    entry = StorageEntry{value, true};
}

void FontMachine::writeCvtPixels(std::uint32_t index, std::int32_t value) {
    // What a glyph program writes is dropped when it ends, and so is what
    // it writes in font units from then on.
    if (programKind() == GlyphProgram) usingGlyphCvt_ = true;
    if (usingGlyphCvt_) cvtWritten_.push_back({index, cvt_[index]});
    cvt_[index] = value;
}

// Before a glyph program writes the table in pixels, what it writes in font
// units outlives it.
void FontMachine::writeCvtFontUnits(std::uint32_t index, std::int32_t value) {
    if (usingGlyphCvt_) cvtWritten_.push_back({index, cvt_[index]});
    cvt_[index] = static_cast<std::int32_t>(static_cast<std::uint32_t>(mulFix(value, controlValueScale())));
}

std::int32_t FontMachine::readCvt(std::uint32_t index) { return cvt_[index]; }

std::uint32_t FontMachine::controlValueCount() { return static_cast<std::uint32_t>(cvt_.size()); }

void FontMachine::prepareRun() {
    // The rasteriser's limits on loop calls and backward jumps, and on the
    // twilight points a program sees, grow with the glyph and the table.
    std::uint64_t points = glyphZone().size();
    std::uint64_t values = cvt_.size();
    std::uint64_t loops = points != 0 ? std::max<std::uint64_t>(50, 10 * points) + std::max<std::uint64_t>(50, values / 10)
                                      : 300 + 22 * values;
    setLoopLimit(std::min<std::uint64_t>(loops, 100 * std::uint64_t{numGlyphs_}));
    std::uint64_t visible = std::min<std::uint64_t>(std::max<std::uint64_t>(30, 2 * (points + values)), 0xFFFF);
    // The run takes the size's zone, and sees the first of its points.
    twilightZone().swap(twilight_);
    setTwilightVisible(static_cast<std::uint32_t>(visible));
    usingGlyphCvt_ = false;
    storageWritten_.clear();
    cvtWritten_.clear();
}

void FontMachine::finishRun() {
    twilightZone().swap(twilight_);
    setTwilightVisible(UINT32_MAX);
    for (auto undo = storageWritten_.rbegin(); undo != storageWritten_.rend(); ++undo)
        storage()[undo->first] = undo->second;
    for (auto undo = cvtWritten_.rbegin(); undo != cvtWritten_.rend(); ++undo) cvt_[undo->first] = undo->second;
    storageWritten_.clear();
    cvtWritten_.clear();
    usingGlyphCvt_ = false;
}

// Runs the loaded program; the failure's text, or absent.
util::String FontMachine::runLoaded() {
    if (trace_) trace_->runStarting(programKind(), contextText(), programGlyph_);
    util::String failure;
    util::String cause;
    try {
        run(instructionLimit);
    } catch (const OpenType::Exception& e) {
        cause = joined(e.messages());
        failure = where() + ": " + cause;
    } catch (const util::overflow_exception&) {
        cause = "arithmetic overflow";
        failure = where() + ": " + cause;
    }
    if (trace_) trace_->runEnded(cause);
    return failure;
}

void FontMachine::runSizeProgram(ProgramKind kind, const Ref<InstructionSequence>& program) {
    glyphZone().clear();
    sizeContext_ = true;
    if (!program->instructions.empty()) {
        prepareRun();
        loadProgram(kind, program);
        util::String failure = runLoaded();
        finishRun();
        if (!failure.isAbsent()) sizeFailure_ = failure;
    }
    if (kind == CvtProgram) {
        // The control value program may not change these for the glyphs.
        GraphicsState state = graphicsState();
        GraphicsState defaults;
        state.dualProjectionVector = defaults.dualProjectionVector;
        state.projectionVector = defaults.projectionVector;
        state.freedomVector = defaults.freedomVector;
        for (int i = 0; i < 3; ++i) {
            state.rp[i] = 0;
            state.zp[i] = 1;
        }
        state.loop = 1;
        sizeState_ = state;
    }
}

void FontMachine::setSize(std::int32_t ppem) {
    ppem_ = ppem;
    scale_ = narrow32(fixedpoint::divFix(std::int64_t{ppem} * 64, unitsPerEm_));
    sizeFailure_ = util::String();
    sizeWarnings_.clear();
    sizeWarningsGiven_ = false;
    warnings_ = &sizeWarnings_;
    hintingDisabled_ = false;
    hinted_.clear();
    clearDefinitions();
    clearStack();

    // The font program sees no size and a table of zeros; what it leaves
    // in storage, the twilight zone and the graphics state is dropped.
    cvt_.assign(unscaledCvt_.size(), 0);
    storage().assign(maxStorage_, StorageEntry{0, true});
    twilight_.assign(twilightSize_, Point{});
    setGraphicsState(GraphicsState{});
    setPixelsPerEm(0, 0);
    setPointSize(options_.interpreterVersion >= 40 ? ppem * 64 : 0);
    setControlValueScale(0);
    setUnscaledScale(0, 0);
    setRenderFlags(false);
    // The size's programs run without version 40's compatibility: the
    // loader sets it only for the glyphs.
    setBackwardCompatibility(false);
    runSizeProgram(FontProgram, fontProgram_);

    setPixelsPerEm(ppem, ppem);
    setPointSize(options_.interpreterVersion >= 40 ? ppem * 64 : ppem);
    setControlValueScale(scale_);
    setUnscaledScale(scale_, scale_);
    if (sizeFailure_.isAbsent()) {
        storage().assign(maxStorage_, StorageEntry{0, true});
        twilight_.assign(twilightSize_, Point{});
        setGraphicsState(GraphicsState{});
        // A new size object runs the program twice: once before the
        // rendering flags are known, and again with them, from the state
        // the first run left (storage and twilight points included). A
        // monochrome target has no such flags, so the first run is all.
        const bool mono = options_.loadTarget() == LoadTarget::Mono;
        for (bool flags : {false, true}) {
            if (flags && mono) break;
            for (std::size_t i = 0; i < cvt_.size(); ++i)
                cvt_[i] = narrow32(mulFix(std::int64_t{unscaledCvt_[i]} * 64, scale_ >> 6));
            setRenderFlags(flags);
            if (flags) setGraphicsState(sizeState_);
            clearStack();
            runSizeProgram(CvtProgram, cvtProgram_);
            if (!sizeFailure_.isAbsent()) break;
        }
        // INSTCTRL in the control value program can turn hinting off, and
        // in version 40 ask for native moves. The rasteriser applies the
        // default graphics state (selector 2) before it looks at that
        // request, so selector 2 leaves the compatibility on.
        hintingDisabled_ = (sizeState_.instructControl & 1) != 0;
        sizeCompatibility_ = options_.interpreterVersion == 40 && !mono &&
                             ((sizeState_.instructControl & 2) != 0 || (sizeState_.instructControl & 4) == 0);
    }
    if (watch_) preparedCvt_ = cvt_;
    warnings_ = nullptr;
    sizeTwilight_ = twilight_;
    sizeCvt_ = cvt_;
    sizeStorage_ = storage();
    sizeFunctions_ = functions().size();
    sizeInstructionDefinitions_ = instructionDefinitions().size();
}

namespace {

bool samePoints(const std::vector<Machine::Point>& a, const std::vector<Machine::Point>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Machine::Point& p = a[i];
        const Machine::Point& q = b[i];
        if (p.x != q.x || p.y != q.y || p.originalX != q.originalX || p.originalY != q.originalY ||
            p.unscaledX != q.unscaledX || p.unscaledY != q.unscaledY || p.onCurve != q.onCurve ||
            p.touchedX != q.touchedX || p.touchedY != q.touchedY || p.endOfContour != q.endOfContour ||
            p.xMoveIgnored != q.xMoveIgnored || p.yMoveIgnored != q.yMoveIgnored)
            return false;
    }
    return true;
}

bool sameStorage(const std::vector<Machine::StorageEntry>& a, const std::vector<Machine::StorageEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].value != b[i].value || a[i].initialised != b[i].initialised) return false;
    return true;
}

}  // namespace

bool FontMachine::sizeLeftAsSet() const {
    auto& self = const_cast<FontMachine&>(*this);
    return cvt_ == sizeCvt_ && samePoints(twilight_, sizeTwilight_) && sameStorage(self.storage(), sizeStorage_) &&
           functions().size() == sizeFunctions_ && instructionDefinitions().size() == sizeInstructionDefinitions_;
}

void FontMachine::restartSize(bool giveSizeWarnings) {
    // Definitions a glyph program added cannot be taken back one by one:
    // the size starts again.
    if (functions().size() != sizeFunctions_ || instructionDefinitions().size() != sizeInstructionDefinitions_) {
        setSize(ppem_);
    } else {
        twilight_ = sizeTwilight_;
        cvt_ = sizeCvt_;
        storage() = sizeStorage_;
    }
    sizeWarningsGiven_ = !giveSizeWarnings;
}

FontMachine::Phantoms FontMachine::phantomsOf(std::uint16_t index, const OpenType::Glyph& glyph) const {
    const OpenType::BoundingBox& box = glyph.box();
    const OpenType::HorizontalMetric& metric = glyph.metric();
    std::int64_t topBearing;
    std::int64_t advanceHeight;
    if (hasVerticalMetrics_) {
        topBearing = topBearings_[index];
        advanceHeight = advanceHeights_[index];
    } else {
        topBearing = static_cast<std::int16_t>(ascender_ - box.yMax);
        advanceHeight = static_cast<std::uint16_t>(ascender_ - descender_);
    }
    Phantoms p;
    p.x[0] = std::int64_t{box.xMin} - metric.leftSideBearing;
    p.x[1] = p.x[0] + metric.advanceWidth;
    // Version 40 puts the vertical ones in the middle of the advance, for
    // the grey target only.
    if (options_.interpreterVersion == 40 && options_.loadTarget() == LoadTarget::Gray)
        p.x[2] = p.x[3] = metric.advanceWidth / 2;
    p.y[2] = box.yMax + topBearing;
    p.y[3] = p.y[2] - advanceHeight;
    return p;
}

// The coordinates that are not 0: the metrics, and in version 40 the
// vertical points' x.
void FontMachine::scaleMetrics(Phantoms& p) const {
    p.x[0] = mulFix(p.x[0], scale_);
    p.x[1] = mulFix(p.x[1], scale_);
    p.x[2] = mulFix(p.x[2], scale_);
    p.x[3] = mulFix(p.x[3], scale_);
    p.y[2] = mulFix(p.y[2], scale_);
    p.y[3] = mulFix(p.y[3], scale_);
}

void FontMachine::fillZone(Load& load, std::size_t first, const Phantoms& phantoms, bool composite) {
    zoneFirst_ = first;
    std::vector<Point>& zone = glyphZone();
    // A load's points from its start are lent to the run, and given back by
    // takeZone; those of a component after others are copied.
    if (first == 0) zone.swap(load.points);
    else zone.assign(load.points.begin() + static_cast<std::ptrdiff_t>(first), load.points.end());
    // The phantom points are made in place: a point put together apart and
    // copied in costs more than the rest of the filling.
    zone.resize(zone.size() + 4);
    for (std::size_t i = 0; i < 4; ++i) {
        Point& p = zone[zone.size() - 4 + i];
        p.x = narrow32(phantoms.x[i]);
        p.y = narrow32(phantoms.y[i]);
        p.onCurve = false;
        if (composite) {
            p.unscaledX = p.x;
            p.unscaledY = p.y;
        } else {
            p.unscaledX = narrow32(phantoms.unscaledX[i]);
            p.unscaledY = narrow32(phantoms.unscaledY[i]);
        }
    }
    for (Point& p : zone) {
        // A composite's program measures its hinted components.
        if (composite) {
            p.unscaledX = p.x;
            p.unscaledY = p.y;
            p.touchedX = false;
            p.touchedY = false;
        }
        p.originalX = p.x;
        p.originalY = p.y;
    }
    // The phantom points start on the grid, their originals do not.
    std::size_t n = zone.size() - 4;
    zone[n].x = narrow32(pixelRound(zone[n].x));
    zone[n + 1].x = narrow32(pixelRound(zone[n + 1].x));
    zone[n + 2].y = narrow32(pixelRound(zone[n + 2].y));
    zone[n + 3].y = narrow32(pixelRound(zone[n + 3].y));
}

void FontMachine::takeZone(Load& load, std::size_t first, Phantoms& phantoms) {
    std::vector<Point>& zone = glyphZone();
    std::size_t n = zone.size() - 4;
    for (std::size_t i = 0; i < 4; ++i) {
        phantoms.xMoveIgnored[i] = phantoms.xMoveIgnored[i] || zone[n + i].xMoveIgnored;
        phantoms.yMoveIgnored[i] = phantoms.yMoveIgnored[i] || zone[n + i].yMoveIgnored;
    }
    // Under version 40's compatibility, as it stands after the program, the
    // loader keeps the metrics unhinted: nothing moved in x to change them.
    if (!compatibleMoves()) {
        for (int i = 0; i < 4; ++i) {
            phantoms.x[i] = zone[n + static_cast<std::size_t>(i)].x;
            phantoms.y[i] = zone[n + static_cast<std::size_t>(i)].y;
        }
    }
    if (first == 0) {
        load.points.swap(zone);
        load.points.resize(n);
    } else {
        std::copy(zone.begin(), zone.begin() + static_cast<std::ptrdiff_t>(n),
                  load.points.begin() + static_cast<std::ptrdiff_t>(first));
    }
}

Ref<InstructionSequence> FontMachine::glyphProgram(const Ref<OpenType::ByteBuffer>& code, const LoadName& name) {
    // Decoded once per glyph for all sizes, unless what was decoded names
    // its program (an undefined opcode, a damaged push): the name depends
    // on the composite the glyph is loaded in.
    if (decodedPrograms_.size() < numGlyphs_) decodedPrograms_.resize(numGlyphs_);
    DecodedProgram& kept = decodedPrograms_[name.index];
    if (kept.code.get() != code.get()) kept = DecodedProgram{code, {}, false};
    if (kept.program) return kept.program;
    if (kept.namesItself) return decoded(code, labelText(name));
    Ref<InstructionSequence> program = decoded(code, labelText(name), &kept.namesItself);
    if (!kept.namesItself) kept.program = program;
    return program;
}

bool FontMachine::runGlyphProgram(const Ref<OpenType::ByteBuffer>& code, const LoadName& name, bool composite) {
    Ref<InstructionSequence> program = glyphProgram(code, name);
    // Each glyph program starts from the state the control value program
    // left, with the vectors, zones, rounding and loop reset.
    GraphicsState state = sizeState_;
    state.roundPeriod = 64;
    state.roundPhase = 0;
    state.roundThreshold = 32;
    setGraphicsState(state);
    setUnscaledScale(composite ? 0x10000 : scale_, composite ? 0x10000 : scale_);
    setCompositeProgram(composite);
    clearStack();
    sizeContext_ = false;
    context_ = name;
    prepareRun();
    loadProgram(GlyphProgram, program);
    util::String failure = runLoaded();
    finishRun();
    dropoutControl_ = graphicsState().dropoutControl;
    scanType_ = graphicsState().scanType;
    if (failure.isAbsent()) return true;
    if (pedantic()) throw GlyphFailure{failure};
    // The rasteriser keeps the points where the failure left them.
    warn(failure + " (the program stopped there)");
    return false;
}

void FontMachine::loadGlyph(Load& load, std::uint16_t index, std::uint16_t parent, unsigned depth) {
    if (index >= numGlyphs_)
        throw GlyphFailure{glyphLabel(parent) + ": component glyph " + util::String::fromUnsigned(index) +
                           " does not exist"};
    Ref<OpenType::Glyph> glyph = font_->glyph(index);
    if (depth == 0) load.top = index;
    const LoadName label{index, parent, load.top, depth};
    Phantoms phantoms = phantomsOf(index, *glyph);
    if (glyph->isComposite()) {
        loadComposite(load, glyph, index, label, phantoms, depth);
    } else if (glyph->isEmpty()) {
        scaleMetrics(phantoms);
        load.phantoms = phantoms;
    } else if (reuseSimpleGlyphs_ && index < hinted_.size() && hinted_[index].done) {
        const Hinted& hinted = hinted_[index];
        load.points.insert(load.points.end(), hinted.points.begin(), hinted.points.end());
        load.phantoms = hinted.phantoms;
    } else {
        programGlyph_ = index;
        const std::size_t first = load.points.size();
        loadSimple(load, glyph, label, phantoms);
        if (reuseSimpleGlyphs_ && isComponent_[index]) {
            if (hinted_.size() < numGlyphs_) hinted_.resize(numGlyphs_);
            Hinted& hinted = hinted_[index];
            hinted.points.assign(load.points.begin() + static_cast<std::ptrdiff_t>(first), load.points.end());
            hinted.phantoms = load.phantoms;
            hinted.done = true;
        }
    }
}

void FontMachine::setReuseSimpleGlyphs(bool reuse) {
    reuseSimpleGlyphs_ = reuse;
    isComponent_.assign(numGlyphs_, !reuse);
    if (!reuse) return;
    try {
        for (std::uint32_t index = 0; index < numGlyphs_; ++index) {
            const Ref<OpenType::Glyph> glyph = font_->glyph(static_cast<std::uint16_t>(index));
            if (const std::vector<Ref<OpenType::Component>>* components = glyph->components())
                for (const Ref<OpenType::Component>& component : *components)
                    if (component->glyphIndex() < numGlyphs_) isComponent_[component->glyphIndex()] = true;
        }
    } catch (const OpenType::Exception&) {
        // The loads say what is wrong; meanwhile every glyph is kept.
        isComponent_.assign(numGlyphs_, true);
    }
}

void FontMachine::loadSimple(Load& load, const Ref<OpenType::Glyph>& glyph, const LoadName& label, Phantoms phantoms) {
    std::size_t first = load.points.size();
    Ref<OpenType::Outline> outline = glyph->outline();
    load.points.resize(first + outline->pointCount());
    Point* into = load.points.data() + first;
    const std::int64_t scale = scale_;
    for (const OpenType::Contour& contour : outline->contours()) {
        for (std::size_t i = 0; i < contour.points.size(); ++i) {
            const OpenType::Point& source = contour.points[i];
            Point& p = *into++;
            p.unscaledX = source.x;
            p.unscaledY = source.y;
            p.x = narrow32(mulFix(source.x, scale));
            p.y = narrow32(mulFix(source.y, scale));
            p.onCurve = source.onCurve;
            p.endOfContour = i + 1 == contour.points.size();
        }
    }
    if (load.points.size() > 0xFFFF - 4) throw GlyphFailure{labelText(label) + ": too many points"};
    // All four phantom points are scaled with the outline, both coordinates.
    for (int i = 0; i < 4; ++i) {
        phantoms.unscaledX[i] = phantoms.x[i];
        phantoms.unscaledY[i] = phantoms.y[i];
        phantoms.x[i] = mulFix(phantoms.x[i], scale_);
        phantoms.y[i] = mulFix(phantoms.y[i], scale_);
    }
    if (hintingDisabled_) {
        load.phantoms = phantoms;
        return;
    }
    fillZone(load, first, phantoms, false);
    // Every hinted outline starts from the control value program's state,
    // whether or not it has a program of its own.
    dropoutControl_ = sizeState_.dropoutControl;
    scanType_ = sizeState_.scanType;
    Ref<OpenType::ByteBuffer> code = glyph->instructions();
    if (code && code->size() > 0) runGlyphProgram(code, label, false);
    load.phantoms = phantoms;
    takeZone(load, first, load.phantoms);
}

void FontMachine::loadComposite(Load& load, const Ref<OpenType::Glyph>& glyph, std::uint16_t index,
                                const LoadName& label, Phantoms phantoms, unsigned depth) {
    if (depth >= OpenType::CompositeGlyph::maxComponentDepth ||
        std::find(load.composites.begin(), load.composites.end(), index) != load.composites.end())
        throw GlyphFailure{labelText(label) + ": the composite glyph contains itself"};
    load.composites.push_back(index);
    scaleMetrics(phantoms);
    load.phantoms = phantoms;
    std::size_t first = load.points.size();
    for (const Ref<OpenType::Component>& component : *glyph->components()) {
        Phantoms kept = load.phantoms;
        std::size_t base = load.points.size();
        loadGlyph(load, component->glyphIndex(), index, depth + 1);
        // The composite keeps its own metrics unless the component lends
        // it its own.
        if (!(component->keptFlags() & OpenType::ComponentFlag::USE_MY_METRICS)) load.phantoms = kept;
        if (load.points.size() != base) placeComponent(load, *component, first, base, label);
    }
    load.composites.pop_back();
    Ref<OpenType::ByteBuffer> code = glyph->instructions();
    if (hintingDisabled_ || !code || code->size() == 0 || load.points.size() == first) return;
    fillZone(load, first, load.phantoms, true);
    programGlyph_ = index;
    runGlyphProgram(code, label, true);
    takeZone(load, first, load.phantoms);
}

// The component's points (from base on) transformed and moved into place,
// in 26.6 after hinting: by its offset, scaled and perhaps rounded, or so
// that its point matches one of the composite's points before it.
void FontMachine::placeComponent(Load& load, const OpenType::Component& component, std::size_t first,
                                 std::size_t base, const LoadName& label) {
    const OpenType::ComponentMatrix& m = component.matrix();
    bool transformed = !m.isIdentity();
    std::int64_t xx = std::int64_t{m.xx} * 4;
    std::int64_t xy = std::int64_t{m.yx} * 4;  // x' = x xx + y xy
    std::int64_t yx = std::int64_t{m.xy} * 4;  // y' = x yx + y yy
    std::int64_t yy = std::int64_t{m.yy} * 4;
    // A transformed component's values no longer lie where they put it.
    if (transformed)
        for (Noted& noted : noted_)
            if (noted.zoneFirst >= base) noted.alignment.axis = ControlValueAlignment::Axis::Other;
    if (transformed) {
        for (std::size_t i = base; i < load.points.size(); ++i) {
            Point& p = load.points[i];
            std::int64_t x = p.x;
            std::int64_t y = p.y;
            p.x = narrow32(mulFix(x, xx) + mulFix(y, xy));
            p.y = narrow32(mulFix(x, yx) + mulFix(y, yy));
        }
    }
    std::int64_t dx;
    std::int64_t dy;
    if (component.parentPoint() >= 0) {
        std::size_t k = first + static_cast<std::size_t>(component.parentPoint());
        std::size_t l = base + static_cast<std::size_t>(component.childPoint());
        if (k >= base || l >= load.points.size())
            throw GlyphFailure{labelText(label) + ": matched points " + util::String::fromInt(component.parentPoint()) + " and " +
                               util::String::fromInt(component.childPoint()) + " do not exist"};
        dx = std::int64_t{load.points[k].x} - load.points[l].x;
        dy = std::int64_t{load.points[k].y} - load.points[l].y;
    } else {
        OpenType::ComponentOffset offset = component.offsetArguments();
        if (offset.dx == 0 && offset.dy == 0) return;
        dx = offset.dx;
        dy = offset.dy;
        if (transformed && (component.keptFlags() & OpenType::ComponentFlag::SCALED_COMPONENT_OFFSET)) {
            dx = mulFix(dx, fixedpoint::vectorLength(xx, xy));
            dy = mulFix(dy, fixedpoint::vectorLength(yy, yx));
        }
        dx = mulFix(dx, scale_);
        dy = mulFix(dy, scale_);
        if ((component.keptFlags() & OpenType::ComponentFlag::ROUND_XY_TO_GRID) && !hintingDisabled_) {
            if (options_.interpreterVersion < 40) dx = pixelRound(dx);
            dy = pixelRound(dy);
        }
    }
    // What the component's programs aligned to moves with it.
    for (Noted& noted : noted_) {
        if (noted.zoneFirst < base) continue;
        ControlValueAlignment& a = noted.alignment;
        if (a.axis == ControlValueAlignment::Axis::X) a.position += dx;
        else if (a.axis == ControlValueAlignment::Axis::Y) a.position += dy;
    }
    if (dx == 0 && dy == 0) return;
    for (std::size_t i = base; i < load.points.size(); ++i) {
        load.points[i].x = narrow32(load.points[i].x + dx);
        load.points[i].y = narrow32(load.points[i].y + dy);
    }
}

HintedGlyph FontMachine::hint(std::uint16_t index) {
    HintedGlyph result;
    noted_.clear();
    zoneFirst_ = 0;
    result.index = index;
    result.ppem = ppem_;
    const Ref<OpenType::Glyph> asked = font_->glyph(index);
    result.name = asked->name();
    warnings_ = &result.warnings;
    // What the size's programs reported goes with the first glyph, whose
    // load runs them in the rasteriser.
    if (!sizeWarningsGiven_) {
        for (const util::String& w : sizeWarnings_) warn(w);
        sizeWarningsGiven_ = true;
    }
    if (!sizeFailure_.isAbsent()) {
        warn(sizeFailure_);
        warnings_ = nullptr;
        return result;
    }
    // The compatibility a glyph program switches lasts for its load.
    setBackwardCompatibility(sizeCompatibility_);
    // The loader starts from the control value program's state, or from
    // the defaults where that program asked for them (selector 2).
    const GraphicsState start = (sizeState_.instructControl & 2) ? GraphicsState{} : sizeState_;
    dropoutControl_ = start.dropoutControl;
    scanType_ = start.scanType;
    // The points of the load go into room kept from the loads before.
    Load load;
    load.points.swap(loadPoints_);
    load.points.clear();
    struct GiveBack {
        std::vector<Point>& kept;
        Load& load;
        ~GiveBack() { kept.swap(load.points); }
    } giveBack{loadPoints_, load};
    try {
        // A composite the font cannot assemble (nested too deep, past 16
        // bits of points) is refused before any of it runs, with the font's
        // own reason rather than wherever the load would stop.
        asked->componentDepth();
        asked->pointCount();
        asked->contourCount();
        loadGlyph(load, index, index, 0);
    } catch (const GlyphFailure& failure) {
        warn(failure.text);
        warnings_ = nullptr;
        return result;
    } catch (const OpenType::Exception& e) {
        warn(glyphLabel(index) + ": " + joined(e.messages()));
        warnings_ = nullptr;
        return result;
    } catch (const util::overflow_exception&) {
        warn(glyphLabel(index) + ": arithmetic overflow");
        warnings_ = nullptr;
        return result;
    }
    warnings_ = nullptr;
    result.loaded = true;
    // The outline is shifted so that the first phantom point is the origin.
    const Phantoms& p = load.phantoms;
    std::int64_t shift = p.x[0];
    // Written in place, as in fillZone.
    result.points.resize(load.points.size() + 4);
    result.contourEnds.reserve(asked->contourCount());
    HintedPoint* into = result.points.data();
    for (const Point& point : load.points) {
        if (point.endOfContour) result.contourEnds.push_back(static_cast<std::uint16_t>(into - result.points.data()));
        HintedPoint& h = *into++;
        h.x = narrow32(point.x - shift);
        h.y = point.y;
        h.onCurve = point.onCurve;
        h.touchedX = point.touchedX;
        h.touchedY = point.touchedY;
        h.xMoveIgnored = point.xMoveIgnored;
        h.yMoveIgnored = point.yMoveIgnored;
    }
    result.hinted = true;
    result.dropoutControl = dropoutControl_;
    result.scanType = scanType_;
    for (int i = 0; i < 4; ++i) {
        HintedPoint& h = *into++;
        h.x = narrow32(p.x[i] - shift);
        h.y = narrow32(p.y[i]);
        h.xMoveIgnored = p.xMoveIgnored[i];
        h.yMoveIgnored = p.yMoveIgnored[i];
    }
    result.backwardCompatibility = compatibleMoves();
    if (watch_) noteAlignments(result, shift);
    result.advance = narrow32(pixelRound(p.x[1] - p.x[0]));
    // Device widths do not apply under version 40's compatibility as the
    // load starts: the loader decides before any glyph program switches it.
    if (!hintingDisabled_ && !sizeCompatibility_) {
        for (const DeviceWidths& widths : deviceWidths_)
            if (widths.ppem == ppem_ && index < widths.widths.size()) result.advance = widths.widths[index] * 64;
    }
    return result;
}

// Each alignment once, x from the origin, and the values they read as the
// control value program left them.
void FontMachine::noteAlignments(HintedGlyph& result, std::int64_t shift) const {
    for (const Noted& noted : noted_) {
        ControlValueAlignment a = noted.alignment;
        if (a.axis == ControlValueAlignment::Axis::X) a.position -= shift;
        if (std::find(result.alignments.begin(), result.alignments.end(), a) == result.alignments.end())
            result.alignments.push_back(a);
        ControlValueAtSize value;
        value.index = a.index;
        auto at = std::lower_bound(result.controlValues.begin(), result.controlValues.end(), a.index,
                                   [](const ControlValueAtSize& v, std::uint32_t i) { return v.index < i; });
        if (at != result.controlValues.end() && at->index == a.index) continue;
        if (a.index < preparedCvt_.size()) value.value = preparedCvt_[a.index];
        if (auto name = controlValueNames_.find(a.index); name != controlValueNames_.end()) value.name = name->second;
        result.controlValues.insert(at, value);
    }
}

namespace {

// The sizes text is read at, in both interpreter versions: 30 passes over
// the font, each from a fresh size object, so that each can run apart.
constexpr std::int32_t censusVersions[] = {35, 40};
constexpr std::int32_t censusSizes[] = {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 32, 40, 48};
constexpr std::size_t censusPasses = std::size(censusVersions) * std::size(censusSizes);

struct Reached {
    std::uint64_t storage = 0;
    std::uint64_t controlValues = 0;
    std::uint64_t twilightPoints = 0;

    void add(const FontMachine& machine) {
        storage = std::max(storage, machine.storageReached());
        controlValues = std::max(controlValues, machine.controlValuesReached());
        twilightPoints = std::max(twilightPoints, machine.twilightPointsReached());
    }
};

void loadEveryGlyph(FontMachine& machine, OpenType::TrueTypeFont& font) {
    for (std::uint32_t glyph = 0, count = font.glyphCount(); glyph < count; ++glyph)
        machine.hint(static_cast<std::uint16_t>(glyph));
}

}  // namespace

// Does now what the machine would otherwise do the first time it reads a
// glyph (extracting the glyphs, the tables it parses, a glyph's program,
// outline and composite counts), so that loading the glyphs afterwards
// only reads the font. False where any of it fails: a failure leaves the
// font to be tried again, which only one thread may do.
bool settleForReading(const Ref<OpenType::TrueTypeFont>& font, std::int32_t version) {
    try {
        FontMachine machine(font, HintOptions{false, version, LoadTarget::Gray});
        for (std::uint32_t index = 0, count = font->glyphCount(); index < count; ++index) {
            const Ref<OpenType::Glyph> glyph = font->glyph(static_cast<std::uint16_t>(index));
            glyph->instructions();
            glyph->componentDepth();
            glyph->pointCount();
            glyph->contourCount();
            if (!glyph->isComposite() && !glyph->isEmpty()) glyph->outline();
        }
        return true;
    } catch (...) {
        return false;
    }
}

ProgramsReach reachOfPrograms(const Ref<OpenType::TrueTypeFont>& font) {
    return reachOfPrograms(font, false);
}

ProgramsReach reachOfPrograms(const Ref<OpenType::TrueTypeFont>& font, bool oneByOne) {
    const Ref<OpenType::MaxpTable> maxp = font->maxp();
    Reached reached;
    reached.storage = maxp->maxStorage();
    reached.twilightPoints = maxp->maxTwilightPoints();
    if (Ref<OpenType::ByteBuffer> values = tableData(*font, "cvt ")) reached.controlValues = values->size() / 2;

    // The passes share nothing but the font, which they only read once it
    // is settled: each runs on a machine of its own, on as many threads as
    // there are, counting nothing of the font (util/Counting.h). Where
    // anything fails, the passes run again one after the other here, where
    // the failure says what it says.
    std::vector<Reached> passes(censusPasses);
    std::vector<char> failed(censusPasses, 0);
    bool apart = !oneByOne && util::workThreads() > 1 && settleForReading(font, censusVersions[0]);
    if (apart) {
        util::forEachLargeInParallel(censusPasses, [&](std::size_t pass) {
            util::SharedCounting counting;
            try {
                FontMachine machine(font, HintOptions{false, censusVersions[pass / std::size(censusSizes)], LoadTarget::Gray});
                machine.setReuseSimpleGlyphs(true);
                machine.setSize(censusSizes[pass % std::size(censusSizes)]);
                loadEveryGlyph(machine, *font);
                passes[pass].add(machine);
            } catch (...) {
                failed[pass] = 1;
            }
        });
        apart = std::find(failed.begin(), failed.end(), 1) == failed.end();
    }
    if (apart) {
        for (const Reached& pass : passes) {
            reached.storage = std::max(reached.storage, pass.storage);
            reached.controlValues = std::max(reached.controlValues, pass.controlValues);
            reached.twilightPoints = std::max(reached.twilightPoints, pass.twilightPoints);
        }
    } else {
        for (std::int32_t version : censusVersions) {
            FontMachine machine(font, HintOptions{false, version, LoadTarget::Gray});
            machine.setReuseSimpleGlyphs(true);
            for (std::int32_t ppem : censusSizes) {
                machine.setSize(ppem);
                loadEveryGlyph(machine, *font);
            }
            reached.add(machine);
        }
    }
    // Storage and the twilight zone have at most 65536 entries, and maxp
    // counts in 16 bits; a control value table of more is refused.
    const auto capped = [](std::uint64_t count) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)); };
    return ProgramsReach{capped(reached.storage), capped(reached.controlValues), capped(reached.twilightPoints)};
}

}  // namespace hinting
