#include "OpenType/PostTable.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"

namespace OpenType {

namespace {

constexpr std::uint32_t version2 = 0x00020000;
constexpr std::uint32_t version3 = 0x00030000;

// Name to the first standard index that has it.
const std::unordered_map<std::string_view, std::uint16_t>& standardIndices() {
    static const std::unordered_map<std::string_view, std::uint16_t> indices = [] {
        std::unordered_map<std::string_view, std::uint16_t> map;
        for (std::uint32_t i = standardNameCount; i-- > 0;) map[standardGlyphName(i)] = static_cast<std::uint16_t>(i);
        return map;
    }();
    return indices;
}

}  // namespace

PostTable::PostTable(Font* font, const Ref<ByteBuffer>& data) : Table(font) {
    ByteReader reader(data);
    version_ = reader.readU32();
    if (version_ != version2 && version_ != version3)
        throw Exception("Unsupported table version: " + hexText(version_));
    italicAngle_ = reader.readU32();
    underlinePosition_ = reader.readS16();
    underlineThickness_ = reader.readS16();
    isFixedPitch_ = reader.readU32();
    minMemType42_ = reader.readU32();
    maxMemType42_ = reader.readU32();
    minMemType1_ = reader.readU32();
    maxMemType1_ = reader.readU32();
    if (version_ == version3) return;

    std::uint16_t count = reader.readU16();
    std::vector<std::uint16_t> indices(count);
    for (std::uint16_t& index : indices) index = reader.readU16();
    // Custom names are read only as far as some glyph refers to them, so an
    // index past the stored strings runs into the end of the data.
    std::vector<util::String> custom;
    names_.reserve(count);
    for (std::uint16_t index : indices) {
        if (index < standardNameCount) {
            names_.emplace_back(standardGlyphName(index));
            continue;
        }
        std::uint32_t number = index - standardNameCount;
        while (custom.size() <= number) custom.push_back(reader.readString(reader.readU8()));
        names_.push_back(custom[number]);
    }
}

util::String PostTable::name(std::uint32_t glyphIndex) const {
    if (glyphIndex < names_.size()) return names_[glyphIndex];
    if (version_ == version2) warn("No postscript name found for glyph " + decimalText(glyphIndex));
    return {};
}

void PostTable::setNames(std::vector<util::String> names) {
    if (version_ == version3) return;
    names_ = std::move(names);
}

Ref<ByteBuffer> PostTable::fileData() {
    ByteWriter writer;
    writer.writeU32(version_);
    writer.writeU32(italicAngle_);
    writer.writeS16(underlinePosition_);
    writer.writeS16(underlineThickness_);
    writer.writeU32(isFixedPitch_);
    writer.writeU32(minMemType42_);
    writer.writeU32(maxMemType42_);
    writer.writeU32(minMemType1_);
    writer.writeU32(maxMemType1_);
    if (version_ == version3) return writer.buffer();

    writer.writeU16(static_cast<std::uint16_t>(names_.size()));
    std::vector<const util::String*> custom;
    std::unordered_map<util::String, std::uint32_t> customIndex;
    const auto& standard = standardIndices();
    for (const util::String& name : names_) {
        auto found = standard.find(name.view());
        if (found != standard.end()) {
            writer.writeU16(found->second);
            continue;
        }
        auto [place, added] = customIndex.try_emplace(name, static_cast<std::uint32_t>(custom.size()));
        if (added) custom.push_back(&name);
        writer.writeU16(static_cast<std::uint16_t>(standardNameCount + place->second));
    }
    for (const util::String* name : custom) {
        // A length byte cannot describe more; names from a post table never
        // need it.
        auto length = static_cast<std::uint8_t>(std::min<std::size_t>(name->length(), 255));
        writer.writeU8(length);
        writer.writeBytes(name->data(), length);
    }
    return writer.buffer();
}

}  // namespace OpenType
