#include "OpenType/Glyph.h"

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/MaxpTable.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace OpenType {

namespace {

// The number of bytes of a delta of one axis under its flag: shortBit marks a
// one-byte delta, sameBit its sign (set: positive) or, without shortBit, a
// repeat of the previous value.
unsigned deltaSize(std::uint8_t flag, std::uint8_t shortBit, std::uint8_t sameBit) {
    if (flag & shortBit) return 1;
    return flag & sameBit ? 0 : 2;
}

// Calls visit(flag, count) for each run of equal flags of the (checked) flag
// bytes at flags, pointCount points in all; returns where the flags end.
template <class Visit>
const std::uint8_t* eachFlagRun(const std::uint8_t* flags, std::size_t pointCount, Visit visit) {
    std::size_t done = 0;
    while (done < pointCount) {
        const std::uint8_t flag = *flags++;
        std::size_t count = 1;
        if (flag & PointFlag::REPEAT_FLAG) count += *flags++;
        count = std::min(count, pointCount - done);
        visit(flag, count);
        done += count;
    }
    return flags;
}

// Passes over one axis of deltas of which total bytes are known. Only when
// they do not fit are they read one by one, so that the failure names the
// very read that runs past the end.
void skipCoordinates(ByteReader& reader, std::uint32_t total, const std::uint8_t* flags, std::size_t pointCount,
                     std::uint8_t shortBit, std::uint8_t sameBit) {
    if (std::uint64_t(reader.position()) + total <= reader.buffer()->size()) {
        reader.skip(total);
        return;
    }
    eachFlagRun(flags, pointCount, [&](std::uint8_t flag, std::size_t count) {
        const unsigned size = deltaSize(flag, shortBit, sameBit);
        if (size == 0) return;
        for (std::size_t i = 0; i < count; ++i) reader.skip(size);
    });
}

// The range of one axis over all points and over the on-curve points.
struct AxisExtent {
    std::int16_t allMin = 32767, allMax = -32768, onMin = 32767, onMax = -32768;
};

// Decodes one axis of deltas into the points' coordinates, leaving bytes
// after them; the running value wraps in 16 bits. Returns whether every
// delta is in the form the writer would choose for it: none for 0, a byte
// for up to 255 (without wrapping), a word beyond.
template <std::uint8_t shortBit, std::uint8_t sameBit, std::int16_t Point::*coordinate>
bool decodeCoordinates(const std::uint8_t*& bytes, const std::uint8_t* flags, Point* points, std::size_t pointCount,
                       AxisExtent& extent) {
    std::uint16_t value = 0;
    std::int32_t previous = 0;
    bool odd = false;
    for (std::size_t k = 0; k < pointCount; ++k) {
        const std::uint8_t flag = flags[k];
        if (flag & shortBit) {
            const std::uint8_t delta = *bytes++;
            value = std::uint16_t(flag & sameBit ? value + delta : value - delta);
            const std::int32_t current = std::int16_t(value);
            odd |= (delta == 0) | (std::abs(current - previous) != delta);
            previous = current;
        } else if (!(flag & sameBit)) {
            value = std::uint16_t(value + (std::uint16_t(bytes[0]) << 8 | bytes[1]));
            bytes += 2;
            const std::int32_t current = std::int16_t(value);
            odd |= std::abs(current - previous) <= 255;
            previous = current;
        }
        const auto v = std::int16_t(value);
        points[k].*coordinate = v;
        extent.allMin = std::min(extent.allMin, v);
        extent.allMax = std::max(extent.allMax, v);
        const bool onCurve = flag & PointFlag::ON_CURVE_POINT;
        extent.onMin = onCurve ? std::min(extent.onMin, v) : extent.onMin;
        extent.onMax = onCurve ? std::max(extent.onMax, v) : extent.onMax;
    }
    return !odd;
}

// One axis of a point's flag for a delta: none, one byte or a word.
std::uint8_t deltaFlag(std::int32_t delta, std::uint8_t shortBit, std::uint8_t sameBit) {
    if (delta == 0) return sameBit;
    if (std::abs(delta) <= 255) return delta > 0 ? std::uint8_t(shortBit | sameBit) : shortBit;
    return 0;
}

template <class Coordinate>
std::uint8_t* encodeDeltas(std::uint8_t* out, const Point* points, std::size_t count, Coordinate coordinate) {
    std::int32_t previous = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t value = points[k].*coordinate;
        const std::int32_t delta = value - previous;
        previous = value;
        if (delta == 0) continue;
        if (std::abs(delta) <= 255) {
            *out++ = std::uint8_t(std::abs(delta));
        } else {
            const auto word = std::uint16_t(delta);
            *out++ = std::uint8_t(word >> 8);
            *out++ = std::uint8_t(word);
        }
    }
    return out;
}

// A run of equal flags is one flag with REPEAT_FLAG and a count of the
// copies after it, so a run covers at most 256 points.
std::uint8_t* encodeFlags(std::uint8_t* out, const std::vector<std::uint8_t>& flags) {
    std::size_t i = 0;
    while (i < flags.size()) {
        std::size_t end = i + 1;
        while (end < flags.size() && flags[end] == flags[i] && end - i <= 255) ++end;
        const std::size_t copies = end - i - 1;
        if (copies == 0) {
            *out++ = flags[i];
        } else {
            *out++ = std::uint8_t(flags[i] | PointFlag::REPEAT_FLAG);
            *out++ = std::uint8_t(copies);
        }
        i = end;
    }
    return out;
}

// The flags and coordinates of the points in the one encoding this program
// writes: the shortest form of every delta, runs of flags repeated. They are
// encoded in scratch memory of the largest size they can take, then
// appended at once.
void writePoints(ByteWriter& writer, const Point* points, std::size_t count) {
    thread_local std::vector<std::uint8_t> flags;
    thread_local std::vector<std::uint8_t> bytes;
    flags.resize(count);
    Point previous{0, 0, true};
    for (std::size_t k = 0; k < count; ++k) {
        const Point& point = points[k];
        std::uint8_t flag = point.onCurve ? PointFlag::ON_CURVE_POINT : 0;
        flag |= deltaFlag(std::int32_t(point.x) - previous.x, PointFlag::X_SHORT_VECTOR,
                          PointFlag::X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR);
        flag |= deltaFlag(std::int32_t(point.y) - previous.y, PointFlag::Y_SHORT_VECTOR,
                          PointFlag::Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR);
        flags[k] = flag;
        previous = point;
    }
    bytes.resize(5 * count);
    std::uint8_t* end = encodeFlags(bytes.data(), flags);
    end = encodeDeltas(end, points, count, &Point::x);
    end = encodeDeltas(end, points, count, &Point::y);
    writer.writeBytes(bytes.data(), std::uint32_t(end - bytes.data()));
}

// The glyph being measured or written, decoded into memory kept between
// glyphs so that they cost no allocation each. Composites assemble their
// parts elsewhere, so nothing decoded here is asked for twice at once.
FlatOutline& scratchOutline() {
    thread_local FlatOutline outline;
    outline.clear();
    return outline;
}

}  // namespace

SimpleGlyph::SimpleGlyph(TrueTypeFont* font, const util::String& name, const HorizontalMetric& metric,
                         std::int16_t contourCount, ByteReader& reader)
    : Glyph(font, name, metric) {
    readBox(reader);
    readPoints(contourCount, reader);
}

SimpleGlyph::SimpleGlyph(TrueTypeFont* font, const util::String& name, const HorizontalMetric& metric,
                         const Ref<Outline>& outline, const Ref<ByteBuffer>& program)
    : Glyph(font, name, metric), outline_(outline) {
    setInstructions(program);
    updateBoundingBox();
}

void SimpleGlyph::readPoints(std::int16_t contourCount, ByteReader& reader) {
    endsOffset_ = reader.position();
    std::uint16_t last = 0;
    for (std::int16_t i = 0; i < contourCount; ++i) {
        const std::uint16_t end = reader.readU16();
        if (i > 0 && end <= last)
            throw Exception("Error in contour endpoints: " + decimalText(end) + " follows " + decimalText(last));
        last = end;
    }
    // A 16-bit point count cannot hold the 65536 points this end point needs.
    if (last == 0xFFFF) throw Exception("Error in contour endpoints: 65535 is too large");
    const std::size_t pointCount = std::size_t(last) + 1;

    readProgram(reader);

    flagsOffset_ = reader.position();
    std::size_t flagCount = 0;
    std::uint32_t xBytes = 0;
    std::uint32_t yBytes = 0;
    const auto readFlags = [&](auto nextByte) {
        while (flagCount < pointCount) {
            const std::uint8_t flag = nextByte();
            std::uint32_t count = 1;
            if (flag & PointFlag::REPEAT_FLAG) count += nextByte();
            flagCount += count;
            xBytes += count * deltaSize(flag, PointFlag::X_SHORT_VECTOR, PointFlag::X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR);
            yBytes += count * deltaSize(flag, PointFlag::Y_SHORT_VECTOR, PointFlag::Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR);
        }
    };
    // The flags take at most two bytes a point: when that much is there, no
    // byte needs its own bounds check.
    if (std::uint64_t(flagsOffset_) + 2 * pointCount <= reader.buffer()->size()) {
        const std::uint8_t* bytes = reader.buffer()->data() + flagsOffset_;
        const std::uint8_t* next = bytes;
        readFlags([&next] { return *next++; });
        reader.skip(std::uint32_t(next - bytes));
    } else {
        readFlags([&reader] { return reader.readU8(); });
    }
    if (flagCount != pointCount) throw Exception("Number of point flags is invalid");

    const std::uint8_t* flags = reader.buffer()->data() + flagsOffset_;
    skipCoordinates(reader, xBytes, flags, pointCount, PointFlag::X_SHORT_VECTOR,
                    PointFlag::X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR);
    skipCoordinates(reader, yBytes, flags, pointCount, PointFlag::Y_SHORT_VECTOR,
                    PointFlag::Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR);
    pointsEnd_ = reader.position();
    pointCount_ = std::uint16_t(pointCount);
    contourCount_ = std::uint16_t(contourCount);
}

void SimpleGlyph::decodePoints(Point* points) const {
    const std::uint8_t* data = source_->data();
    thread_local std::vector<std::uint8_t> flags;
    flags.resize(pointCount_);
    std::size_t k = 0;
    // The writer repeats every run of equal flags, up to 256 points a run,
    // and knows neither the overlap bit nor the reserved one.
    bool canonical = true;
    std::uint8_t previousFlag = 0xFF;
    std::size_t previousCount = 256;
    const std::uint8_t* bytes = eachFlagRun(data + flagsOffset_, pointCount_, [&](std::uint8_t flag, std::size_t count) {
        const auto plain = std::uint8_t(flag & ~PointFlag::REPEAT_FLAG);
        canonical = canonical && !(plain & 0xC0) && (count > 1) == bool(flag & PointFlag::REPEAT_FLAG) &&
                    (plain != previousFlag || previousCount == 256);
        previousFlag = plain;
        previousCount = count;
        const bool onCurve = flag & PointFlag::ON_CURVE_POINT;
        for (std::size_t i = 0; i < count; ++i, ++k) {
            flags[k] = flag;
            points[k].onCurve = onCurve;
        }
    });
    AxisExtent x, y;
    const bool xCanonical =
        decodeCoordinates<PointFlag::X_SHORT_VECTOR, PointFlag::X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR, &Point::x>(
            bytes, flags.data(), points, pointCount_, x);
    const bool yCanonical =
        decodeCoordinates<PointFlag::Y_SHORT_VECTOR, PointFlag::Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR, &Point::y>(
            bytes, flags.data(), points, pointCount_, y);
    // Decoded again, for a composite's outline, the glyph keeps what it
    // noted the first time: composites are written on several threads.
    if (extent_) return;
    canonical_ = canonical && xCanonical && yCanonical ? Canonical::Yes : Canonical::No;
    PointExtent extent;
    extent.all = {x.allMin, y.allMin, x.allMax, y.allMax};
    // Without on-curve points both axes stay empty together.
    extent.onCurve = {x.onMin, y.onMin, x.onMax, y.onMax};
    extent_ = extent;
}

Ref<Outline> SimpleGlyph::outline() const {
    if (outline_) return outline_;
    FlatOutline flat;
    appendOutline(flat);
    outline_ = flat.toOutline();
    return outline_;
}

void SimpleGlyph::appendOutline(FlatOutline& outline) const {
    if (outline_) {
        outline.append(*outline_);
        return;
    }
    const std::size_t start = outline.points.size();
    outline.points.resize(start + pointCount_);
    decodePoints(outline.points.data() + start);
    const std::uint8_t* ends = source_->data() + endsOffset_;
    for (std::uint16_t i = 0; i < contourCount_; ++i)
        outline.ends.push_back(std::uint32_t(start + (std::uint32_t(ends[2 * i]) << 8 | ends[2 * i + 1]) + 1));
}

std::optional<BoundingBox> SimpleGlyph::boxOfDecoded(const FlatOutline& outline) const {
    if (std::optional<BoundingBox> box = extent_->tightBox()) return box;
    return OpenType::tightBox(outline);
}

std::optional<BoundingBox> SimpleGlyph::tightBox() const {
    if (outline_) return outline_->box();
    FlatOutline& flat = scratchOutline();
    appendOutline(flat);
    return boxOfDecoded(flat);
}

std::optional<PointExtent> SimpleGlyph::pointExtent() const {
    if (extent_) return extent_;
    if (outline_) {
        PointExtent extent;
        for (const Contour& contour : outline_->contours()) extent.add(contour.points);
        return extent;
    }
    tightBox();
    return extent_;
}

std::uint16_t SimpleGlyph::pointCount() const {
    return outline_ ? std::uint16_t(outline_->pointCount()) : pointCount_;
}

std::uint16_t SimpleGlyph::contourCount() const {
    return outline_ ? std::uint16_t(outline_->contours().size()) : contourCount_;
}

void SimpleGlyph::write(ByteWriter& writer) const {
    if (!outline_) {
        FlatOutline& flat = scratchOutline();
        appendOutline(flat);
        writeDecoded(writer, &flat);
        return;
    }
    writer.writeS16(std::int16_t(contourCount()));
    writeBox(writer);
    std::uint16_t end = 0xFFFF;
    for (const Contour& contour : outline_->contours()) {
        end = std::uint16_t(end + contour.points.size());
        writer.writeU16(end);
    }
    writeProgram(writer);
    FlatOutline& flat = scratchOutline();
    flat.append(*outline_);
    writePoints(writer, flat.points.data(), flat.points.size());
}

void SimpleGlyph::writeDecoded(ByteWriter& writer, const FlatOutline* flat) const {
    writer.writeS16(std::int16_t(contourCount_));
    writeBox(writer);
    // The end points are those read, since they were checked to rise.
    writer.writeBytes(source_->data() + endsOffset_, 2 * std::uint32_t(contourCount_));
    writeProgram(writer);
    // Point data already in the writer's encoding are written as they are.
    if (canonical_ == Canonical::Yes)
        writer.writeBytes(source_->data() + flagsOffset_, pointsEnd_ - flagsOffset_);
    else
        writePoints(writer, flat->points.data(), flat->points.size());
}

void SimpleGlyph::writeUpdated(ByteWriter& writer, bool keepStored) {
    if (outline_) {
        Glyph::writeUpdated(writer, keepStored);
        return;
    }
    // Points decoded once before, for a composite's box, told all that the
    // write needs unless the curves reach past the on-curve points.
    const bool keep = keepStored && isBoxStale();
    std::optional<BoundingBox> box = extent_ && !keep ? extent_->tightBox() : std::nullopt;
    if (canonical_ == Canonical::Yes && (keep || box)) {
        if (keep)
            keepStoredBox();
        else
            setBox(*box);
        writeDecoded(writer, nullptr);
        return;
    }
    FlatOutline& flat = scratchOutline();
    appendOutline(flat);
    if (keep)
        keepStoredBox();
    else
        setBox(boxOfDecoded(flat).value_or(BoundingBox{}));
    writeDecoded(writer, &flat);
}

void SimpleGlyph::addToMaxp(MaxpTable& maxp) {
    maxp.update({.points = pointCount(), .contours = contourCount(), .instructionSize = programSize()});
}

}  // namespace OpenType
