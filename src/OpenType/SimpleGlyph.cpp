#include "OpenType/Glyph.h"

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/MaxpTable.h"

#include <cstdlib>

namespace OpenType {

namespace {

// Reads one axis of deltas into the points' coordinates; the running value
// wraps in 16 bits. shortBit marks a one-byte delta, sameBit its sign (set:
// positive) or, without shortBit, a repeat of the previous value.
template <class Coordinate>
void readCoordinates(ByteReader& reader, const std::vector<std::uint8_t>& flags, std::uint8_t shortBit,
                     std::uint8_t sameBit, std::vector<Point>& points, Coordinate coordinate) {
    std::uint16_t value = 0;
    for (std::size_t k = 0; k < flags.size(); ++k) {
        const std::uint8_t flag = flags[k];
        if (flag & shortBit) {
            const std::uint8_t delta = reader.readU8();
            value = std::uint16_t(flag & sameBit ? value + delta : value - delta);
        } else if (!(flag & sameBit)) {
            value = std::uint16_t(value + reader.readU16());
        }
        points[k].*coordinate = std::int16_t(value);
    }
}

// One axis of a point's flag, and the bytes of its delta (none, one or two).
std::uint8_t encodeDelta(std::int32_t delta, std::uint8_t shortBit, std::uint8_t sameBit,
                         std::vector<std::uint8_t>& bytes) {
    if (delta == 0) return sameBit;
    if (std::abs(delta) <= 255) {
        bytes.push_back(std::uint8_t(std::abs(delta)));
        return delta > 0 ? std::uint8_t(shortBit | sameBit) : shortBit;
    }
    const auto word = std::uint16_t(delta);
    bytes.push_back(std::uint8_t(word >> 8));
    bytes.push_back(std::uint8_t(word));
    return 0;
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

}  // namespace

SimpleGlyph::SimpleGlyph(TrueTypeFont* font, const util::String& name, const HorizontalMetric& metric,
                         std::int16_t contourCount, ByteReader& reader)
    : Glyph(font, name, metric), outline_(makeRef<Outline>()) {
    readBox(reader);
    readPoints(contourCount, reader);
}

SimpleGlyph::SimpleGlyph(TrueTypeFont* font, const util::String& name, const HorizontalMetric& metric,
                         const Ref<Outline>& outline, const Ref<ByteBuffer>& program)
    : Glyph(font, name, metric), outline_(outline) {
    program_ = program;
    updateBoundingBox();
}

void SimpleGlyph::readPoints(std::int16_t contourCount, ByteReader& reader) {
    std::vector<std::uint16_t> ends(static_cast<std::size_t>(contourCount));
    for (std::size_t i = 0; i < ends.size(); ++i) {
        ends[i] = reader.readU16();
        if (i > 0 && ends[i] <= ends[i - 1])
            throw Exception("Error in contour endpoints: " + decimalText(ends[i]) + " follows " +
                            decimalText(ends[i - 1]));
    }
    // A 16-bit point count cannot hold the 65536 points this end point needs.
    if (ends.back() == 0xFFFF) throw Exception("Error in contour endpoints: 65535 is too large");
    const std::size_t pointCount = std::size_t(ends.back()) + 1;

    program_ = reader.readBuffer(reader.readU16());

    std::vector<std::uint8_t> flags;
    flags.reserve(pointCount);
    while (flags.size() < pointCount) {
        const std::uint8_t flag = reader.readU8();
        flags.push_back(flag);
        if (flag & PointFlag::REPEAT_FLAG) flags.insert(flags.end(), reader.readU8(), flag);
    }
    if (flags.size() != pointCount) throw Exception("Number of point flags is invalid");

    std::vector<Point> points(pointCount);
    readCoordinates(reader, flags, PointFlag::X_SHORT_VECTOR, PointFlag::X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR,
                    points, &Point::x);
    readCoordinates(reader, flags, PointFlag::Y_SHORT_VECTOR, PointFlag::Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR,
                    points, &Point::y);

    std::vector<Contour>& contours = outline_->contours();
    contours.resize(ends.size());
    std::size_t contour = 0;
    for (std::size_t k = 0; k < pointCount; ++k) {
        points[k].onCurve = flags[k] & PointFlag::ON_CURVE_POINT;
        if (k > ends[contour]) ++contour;
        contours[contour].points.push_back(points[k]);
    }
}

std::uint16_t SimpleGlyph::pointCount() const { return std::uint16_t(outline_->pointCount()); }

std::uint16_t SimpleGlyph::contourCount() const { return std::uint16_t(outline_->contours().size()); }

void SimpleGlyph::write(ByteWriter& writer) const {
    writer.writeS16(std::int16_t(contourCount()));
    writeBox(writer);
    std::uint16_t end = 0xFFFF;
    for (const Contour& contour : outline_->contours()) {
        end = std::uint16_t(end + contour.points.size());
        writer.writeU16(end);
    }
    writeProgram(writer);

    std::vector<std::uint8_t> flags;
    std::vector<std::uint8_t> xBytes;
    std::vector<std::uint8_t> yBytes;
    flags.reserve(pointCount());
    Point previous{0, 0, true};
    for (const Contour& contour : outline_->contours())
        for (const Point& point : contour.points) {
            std::uint8_t flag = point.onCurve ? PointFlag::ON_CURVE_POINT : 0;
            flag |= encodeDelta(std::int32_t(point.x) - previous.x, PointFlag::X_SHORT_VECTOR,
                                PointFlag::X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR, xBytes);
            flag |= encodeDelta(std::int32_t(point.y) - previous.y, PointFlag::Y_SHORT_VECTOR,
                                PointFlag::Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR, yBytes);
            flags.push_back(flag);
            previous = point;
        }
    writeFlags(writer, flags);
    writer.writeBytes(xBytes.data(), std::uint32_t(xBytes.size()));
    writer.writeBytes(yBytes.data(), std::uint32_t(yBytes.size()));
}

void SimpleGlyph::addToMaxp(MaxpTable& maxp) {
    maxp.update({.points = pointCount(), .contours = contourCount(), .instructionSize = programSize()});
}

}  // namespace OpenType
