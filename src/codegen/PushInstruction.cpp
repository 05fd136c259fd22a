#include "codegen/PushInstruction.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "OpenType/ByteStream.h"

namespace {

constexpr std::uint8_t npushb = 0x40;
constexpr std::uint8_t npushw = 0x41;
constexpr std::uint8_t pushb1 = 0xB0;
constexpr std::uint8_t pushw1 = 0xB8;
// The single-byte forms hold up to eight values; NPUSHB/NPUSHW count in one
// byte.
constexpr std::size_t shortRunLimit = 8;
constexpr std::size_t runLimit = 255;

// Calls emit(first, count, byteRun) for every run, in order, no run longer
// than runLimit.
template <class Fits, class Emit>
void forEachRun(std::size_t n, Fits fits, Emit emit) {
    std::size_t i = 0;
    while (i < n) {
        bool byteRun = fits(i);
        std::size_t end = i + 1;
        while (end < n && fits(end) == byteRun) ++end;
        for (; i < end; i += std::min(runLimit, end - i)) emit(i, std::min(runLimit, end - i), byteRun);
    }
}

int runSize(std::size_t count, bool byteRun) {
    int header = count <= shortRunLimit ? 1 : 2;
    return header + static_cast<int>(count) * (byteRun ? 1 : 2);
}

}  // namespace

// The opcode byte is not what gets written: encode picks one per run.
PushInstruction::PushInstruction() : Instruction(pushb1) {}

void PushInstruction::execute(Machine&) {}

util::String PushInstruction::describe() const {
    return "<Push instruction>";
}

int PushInstruction::size() const {
    return sizeIf(values_.size());
}

int PushInstruction::sizeIf(std::size_t asByte) const {
    int bytes = 0;
    forEachRun(
        values_.size(), [&](std::size_t i) { return i == asByte || values_[i]->fitsInByte(); },
        [&](std::size_t, std::size_t count, bool byteRun) { bytes += runSize(count, byteRun); });
    return bytes;
}

void PushInstruction::relax() {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (values_[i]->fitsInByte() || !values_[i]->mayRelax() || sizeIf(i) > size()) continue;
        values_[i]->relax();
    }
}

int PushInstruction::encode(OpenType::ByteWriter& writer) const {
    encodeRuns(writer, [](std::size_t, std::size_t) {});
    return static_cast<int>(writer.position());
}

void PushInstruction::encode(OpenType::ByteWriter& writer, PositionTable& table, const CodePosition& fallback) const {
    if (made_.size() != values_.size()) {
        encodeRuns(writer, [&](std::size_t, std::size_t) { table.add(writer.position(), fallback); });
        return;
    }
    encodeRuns(writer, [&](std::size_t first, std::size_t count) {
        const Made* earliest = &made_[first];
        for (std::size_t i = first + 1; i < first + count; ++i)
            if (made_[i].order < earliest->order) earliest = &made_[i];
        table.add(writer.position(), earliest->position);
    });
}

template <class RunStarts>
void PushInstruction::encodeRuns(OpenType::ByteWriter& writer, RunStarts runStarts) const {
    forEachRun(
        values_.size(), [&](std::size_t i) { return values_[i]->fitsInByte(); },
        [&](std::size_t first, std::size_t count, bool byteRun) {
            runStarts(first, count);
            std::uint8_t shortForm = byteRun ? pushb1 : pushw1;
            if (count <= shortRunLimit) {
                writer.writeU8(static_cast<std::uint8_t>(shortForm + count - 1));
            } else {
                writer.writeU8(byteRun ? npushb : npushw);
                writer.writeU8(static_cast<std::uint8_t>(count));
            }
            for (std::size_t i = first; i < first + count; ++i) {
                values_[i]->placedAt(writer.position());
                auto bits = static_cast<std::uint16_t>(values_[i]->value());
                if (byteRun)
                    writer.writeU8(static_cast<std::uint8_t>(bits));
                else
                    writer.writeU16(bits);
            }
        });
}

void PushInstruction::insert(std::size_t index, Ref<PushValue> value) {
    // Merged pushes gather several values; growing one at a time would
    // reallocate at the second, third and fifth.
    if (values_.empty()) values_.reserve(4);
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(std::min(index, values_.size())),
                   std::move(value));
}

void PushInstruction::insert(std::size_t index, Ref<PushValue> value, const CodePosition& madeAt) {
    // A block either gives every value its place or none.
    const auto order = static_cast<std::uint32_t>(made_.size());
    made_.insert(made_.begin() + static_cast<std::ptrdiff_t>(std::min(index, made_.size())), Made{order, madeAt});
    insert(index, std::move(value));
}
