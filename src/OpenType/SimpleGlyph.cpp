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
// bytes at flags, pointCount points in all.
template <class Visit>
void eachFlagRun(const std::uint8_t* flags, std::size_t pointCount, Visit visit) {
    std::size_t done = 0;
    while (done < pointCount) {
        const std::uint8_t flag = *flags++;
        std::size_t count = 1;
        if (flag & PointFlag::REPEAT_FLAG) count += *flags++;
        count = std::min(count, pointCount - done);
        visit(flag, count);
        done += count;
    }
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

// Decodes one axis of deltas into the points' coordinates; the running value
// wraps in 16 bits.
template <class Coordinate>
void decodeCoordinates(const std::uint8_t* bytes, const std::uint8_t* flags, std::uint8_t shortBit,
                       std::uint8_t sameBit, Point* points, std::size_t pointCount, Coordinate coordinate) {
    std::uint16_t value = 0;
    for (std::size_t k = 0; k < pointCount; ++k) {
        const std::uint8_t flag = flags[k];
        if (flag & shortBit) {
            const std::uint8_t delta = *bytes++;
            value = std::uint16_t(flag & sameBit ? value + delta : value - delta);
        } else if (!(flag & sameBit)) {
            value = std::uint16_t(value + (std::uint16_t(bytes[0]) << 8 | bytes[1]));
            bytes += 2;
        }
        points[k].*coordinate = std::int16_t(value);
    }
}

// One axis of a point's flag for a delta: none, one byte or a word.
std::uint8_t deltaFlag(std::int32_t delta, std::uint8_t shortBit, std::uint8_t sameBit) {
    if (delta == 0) return sameBit;
    if (std::abs(delta) <= 255) return delta > 0 ? std::uint8_t(shortBit | sameBit) : shortBit;
    return 0;
}

template <class Coordinate>
void writeDeltas(ByteWriter& writer, const Point* points, std::size_t count, Coordinate coordinate) {
    std::int32_t previous = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t value = points[k].*coordinate;
        const std::int32_t delta = value - previous;
        previous = value;
        if (delta == 0) continue;
        if (std::abs(delta) <= 255)
            writer.writeU8(std::uint8_t(std::abs(delta)));
        else
            writer.writeU16(std::uint16_t(delta));
    }
}

// A run of equal flags is one flag with REPEAT_FLAG and a count of the
// copies after it, so a run covers at most 256 points.
void writeFlags(ByteWriter& writer, const std::vector<std::uint8_t>& flags) {
    std::size_t i = 0;
    while (i < flags.size()) {
        std::size_t end = i + 1;
        while (end < flags.size() && flags[end] == flags[i] && end - i <= 255) ++end;
        const std::size_t copies = end - i - 1;
        if (copies == 0) {
            writer.writeU8(flags[i]);
        } else {
            writer.writeU8(std::uint8_t(flags[i] | PointFlag::REPEAT_FLAG));
            writer.writeU8(std::uint8_t(copies));
        }
        i = end;
    }
}

// The flags and coordinates of the points in the one encoding this program
// writes: the shortest form of every delta, runs of flags repeated.
void writePoints(ByteWriter& writer, const Point* points, std::size_t count) {
    thread_local std::vector<std::uint8_t> flags;
    flags.clear();
    flags.reserve(count);
    Point previous{0, 0, true};
    for (std::size_t k = 0; k < count; ++k) {
        const Point& point = points[k];
        std::uint8_t flag = point.onCurve ? PointFlag::ON_CURVE_POINT : 0;
        flag |= deltaFlag(std::int32_t(point.x) - previous.x, PointFlag::X_SHORT_VECTOR,
                          PointFlag::X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR);
        flag |= deltaFlag(std::int32_t(point.y) - previous.y, PointFlag::Y_SHORT_VECTOR,
                          PointFlag::Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR);
        flags.push_back(flag);
        previous = point;
    }
    writeFlags(writer, flags);
    writeDeltas(writer, points, count, &Point::x);
    writeDeltas(writer, points, count, &Point::y);
}

// Scratch points of the glyph being measured or written, kept between
// glyphs so that they cost no allocation each.
std::vector<Point>& scratchPoints(std::size_t count) {
    thread_local std::vector<Point> points;
    points.resize(count);
    return points;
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
    while (flagCount < pointCount) {
        const std::uint8_t flag = reader.readU8();
        std::uint32_t count = 1;
        if (flag & PointFlag::REPEAT_FLAG) count += reader.readU8();
        flagCount += count;
        xBytes += count * deltaSize(flag, PointFlag::X_SHORT_VECTOR, PointFlag::X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR);
        yBytes += count * deltaSize(flag, PointFlag::Y_SHORT_VECTOR, PointFlag::Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR);
    }
    if (flagCount != pointCount) throw Exception("Number of point flags is invalid");

    const std::uint8_t* flags = reader.buffer()->data() + flagsOffset_;
    xOffset_ = reader.position();
    skipCoordinates(reader, xBytes, flags, pointCount, PointFlag::X_SHORT_VECTOR,
                    PointFlag::X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR);
    yOffset_ = reader.position();
    skipCoordinates(reader, yBytes, flags, pointCount, PointFlag::Y_SHORT_VECTOR,
                    PointFlag::Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR);
    pointCount_ = std::uint16_t(pointCount);
    contourCount_ = std::uint16_t(contourCount);
}

void SimpleGlyph::decodePoints(Point* points) const {
    const std::uint8_t* data = source_->data();
    thread_local std::vector<std::uint8_t> flags;
    flags.resize(pointCount_);
    std::size_t k = 0;
    eachFlagRun(data + flagsOffset_, pointCount_, [&](std::uint8_t flag, std::size_t count) {
        const bool onCurve = flag & PointFlag::ON_CURVE_POINT;
        for (std::size_t i = 0; i < count; ++i, ++k) {
            flags[k] = flag;
            points[k].onCurve = onCurve;
        }
    });
    decodeCoordinates(data + xOffset_, flags.data(), PointFlag::X_SHORT_VECTOR,
                      PointFlag::X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR, points, pointCount_, &Point::x);
    decodeCoordinates(data + yOffset_, flags.data(), PointFlag::Y_SHORT_VECTOR,
                      PointFlag::Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR, points, pointCount_, &Point::y);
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

std::optional<BoundingBox> SimpleGlyph::tightBox() const {
    if (outline_) return outline_->box();
    thread_local FlatOutline flat;
    flat.clear();
    appendOutline(flat);
    return OpenType::tightBox(flat);
}

std::uint16_t SimpleGlyph::pointCount() const {
    return outline_ ? std::uint16_t(outline_->pointCount()) : pointCount_;
}

std::uint16_t SimpleGlyph::contourCount() const {
    return outline_ ? std::uint16_t(outline_->contours().size()) : contourCount_;
}

void SimpleGlyph::write(ByteWriter& writer) const {
    writer.writeS16(std::int16_t(contourCount()));
    writeBox(writer);
    if (!outline_) {
        // The end points are those read, since they were checked to rise.
        writer.writeBytes(source_->data() + endsOffset_, 2 * std::uint32_t(contourCount_));
        writeProgram(writer);
        std::vector<Point>& points = scratchPoints(pointCount_);
        decodePoints(points.data());
        writePoints(writer, points.data(), points.size());
        return;
    }
    std::uint16_t end = 0xFFFF;
    for (const Contour& contour : outline_->contours()) {
        end = std::uint16_t(end + contour.points.size());
        writer.writeU16(end);
    }
    writeProgram(writer);
    std::vector<Point>& points = scratchPoints(0);
    for (const Contour& contour : outline_->contours())
        points.insert(points.end(), contour.points.begin(), contour.points.end());
    writePoints(writer, points.data(), points.size());
}

void SimpleGlyph::addToMaxp(MaxpTable& maxp) {
    maxp.update({.points = pointCount(), .contours = contourCount(), .instructionSize = programSize()});
}

}  // namespace OpenType
