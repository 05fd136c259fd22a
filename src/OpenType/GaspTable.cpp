/*
 * Checks a list of size ranges once, when the table is built, and later writes it out as a zero
 * version word, a count and two 16-bit words per range.
 */
#include "OpenType/GaspTable.h"

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"

namespace OpenType {

namespace {

void validate(const std::vector<GaspRange>& ranges) {
    if (ranges.empty()) throw Exception("Ranges should not be empty");
    // The empty check has to come first, since back() on an empty vector is undefined.
    if (ranges.back().maxPPEM != 0xFFFF) throw Exception("Last entry should be 0xFFFF");
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // Equal neighbours fail too: 8, 8, 0xFFFF throws at i = 1.
        if (i > 0 && ranges[i - 1].maxPPEM >= ranges[i].maxPPEM)
            throw Exception("Entries are not in increasing maxPPEM order");
        // Negative behaviours would be written as stray high flag bits.
        if (ranges[i].behaviour > 3 || ranges[i].behaviour < 0)
            throw Exception("Invalid behaviour flag " + hexText(std::uint32_t(ranges[i].behaviour)));
    }
}

}  // namespace

GaspTable::GaspTable(Font* font, const std::vector<GaspRange>& ranges) : Table(font) {
    validate(ranges);
    ranges_ = ranges;
}

Ref<ByteBuffer> GaspTable::fileData() {
    ByteWriter writer;
    writer.writeU16(0);
    writer.writeU16(std::uint16_t(ranges_.size()));
    for (const GaspRange& range : ranges_) {
        writer.writeU16(range.maxPPEM);
        writer.writeU16(std::uint16_t(range.behaviour));
    }
    return writer.buffer();
}

}  // namespace OpenType
