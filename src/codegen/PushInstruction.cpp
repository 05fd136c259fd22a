#include "codegen/PushInstruction.h"

#include <algorithm>
#include <iterator>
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

// Puts item at index among the items from head on, moving the items on
// its shorter side: those before it into the room before head, those after
// it towards the end. A merged push takes each call's values just below
// those of the calls before it, whose values the call's own consumption
// left above; with room before head a run of such inserts costs what a run
// of appends does. Room is made, as much as there are items, when there is
// none left.
template <class T>
void insertAt(std::vector<T>& items, std::uint32_t& head, std::size_t index, T item) {
    // A merged push gathers the values of a run of calls, their arguments
    // and the zone and reference points they set: room for a few calls at
    // once, at either end, rather than a doubling every few values.
    if (items.capacity() == 0) {
        items.reserve(32);
        items.resize(16);
        head = 16;
    }
    const std::size_t count = items.size() - head;
    index = std::min(index, count);
    if (2 * index < count) {
        if (head == 0) {
            const std::size_t room = std::max<std::size_t>(count, 16);
            std::vector<T> grown;
            grown.reserve(room + items.capacity());
            grown.resize(room);
            std::move(items.begin(), items.end(), std::back_inserter(grown));
            items = std::move(grown);
            head = static_cast<std::uint32_t>(room);
        }
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(head);
        std::move(first, first + static_cast<std::ptrdiff_t>(index), first - 1);
        --head;
        items[head + index] = std::move(item);
        return;
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(head + index), std::move(item));
}

}  // namespace

// The opcode byte is not what gets written: encode picks one per run.
PushInstruction::PushInstruction() : Instruction(pushb1) {}

void PushInstruction::execute(Machine&) {}

util::String PushInstruction::describe() const {
    return "<Push instruction>";
}

int PushInstruction::size() const {
    return sizeIf(count());
}

int PushInstruction::sizeIf(std::size_t asByte) const {
    int bytes = 0;
    forEachRun(
        count(), [&](std::size_t i) { return i == asByte || value(i)->fitsInByte(); },
        [&](std::size_t, std::size_t count, bool byteRun) { bytes += runSize(count, byteRun); });
    return bytes;
}

void PushInstruction::relax() { relaxValues(); }

int PushInstruction::relaxValues() {
    // Only the value relaxed changes whether it fits, so the size after it
    // turned into a byte is the one asked of it before.
    const int before = size();
    int now = before;
    for (std::size_t i = 0; i < count(); ++i) {
        if (value(i)->fitsInByte() || !value(i)->mayRelax()) continue;
        const int asByte = sizeIf(i);
        if (asByte > now) continue;
        value(i)->relax();
        if (value(i)->fitsInByte()) now = asByte;
    }
    return before - now;
}

int PushInstruction::encode(OpenType::ByteWriter& writer) const {
    encodeRuns(writer, [](std::size_t, std::size_t) {});
    return static_cast<int>(writer.position());
}

void PushInstruction::encode(OpenType::ByteWriter& writer, PositionTable& table, const CodePosition& fallback) const {
    const Made* made = made_.data() + madeHead_;
    if (made_.size() - madeHead_ != count()) {
        encodeRuns(writer, [&](std::size_t, std::size_t) { table.add(writer.position(), fallback); });
        return;
    }
    encodeRuns(writer, [&](std::size_t first, std::size_t count) {
        const Made* earliest = &made[first];
        for (std::size_t i = first + 1; i < first + count; ++i)
            if (made[i].order < earliest->order) earliest = &made[i];
        table.add(writer.position(), earliest->position);
    });
}

template <class RunStarts>
void PushInstruction::encodeRuns(OpenType::ByteWriter& writer, RunStarts runStarts) const {
    forEachRun(
        count(), [&](std::size_t i) { return value(i)->fitsInByte(); },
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
                value(i)->placedAt(writer.position());
                auto bits = static_cast<std::uint16_t>(value(i)->value());
                if (byteRun)
                    writer.writeU8(static_cast<std::uint8_t>(bits));
                else
                    writer.writeU16(bits);
            }
        });
}

void PushInstruction::insert(std::size_t index, Ref<PushValue> value) {
    if (value->mayRelax()) mayRelax_ = true;
    insertAt(values_, head_, index, std::move(value));
}

void PushInstruction::insert(std::size_t index, Ref<PushValue> value, const CodePosition& madeAt) {
    // A block either gives every value its place or none.
    const auto order = static_cast<std::uint32_t>(made_.size() - madeHead_);
    insertAt(made_, madeHead_, index, Made{order, madeAt});
    insert(index, std::move(value));
}
