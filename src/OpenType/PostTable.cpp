#include "OpenType/PostTable.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"

namespace OpenType {

namespace {

constexpr std::uint32_t version2 = 0x00020000;
constexpr std::uint32_t version3 = 0x00030000;

// Names to numbers, for the few thousand names of a font: open addressing
// over views of names that outlive the table, with no allocation per name.
class NameIndex {
public:
    explicit NameIndex(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        slots_.resize(capacity);
    }

    // The number stored for the name, or value stored for it now.
    std::uint32_t findOrAdd(std::string_view name, std::uint32_t value) {
        Slot& slot = find(name);
        if (!slot.used) slot = {name, value, true};
        return slot.value;
    }
    const std::uint32_t* find(std::string_view name) const {
        const Slot& slot = const_cast<NameIndex*>(this)->find(name);
        return slot.used ? &slot.value : nullptr;
    }

private:
    struct Slot {
        std::string_view name;
        std::uint32_t value = 0;
        bool used = false;
    };

    Slot& find(std::string_view name) {
        // FNV-1a: names are short, and this is cheap on them.
        std::uint32_t hash = 2166136261u;
        for (char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask)
            if (!slots_[i].used || slots_[i].name == name) return slots_[i];
    }

    std::vector<Slot> slots_;
};

// Name to the first standard index that has it.
const NameIndex& standardIndices() {
    static const NameIndex indices = [] {
        NameIndex index(standardNameCount);
        for (std::uint32_t i = 0; i < standardNameCount; ++i) index.findOrAdd(standardGlyphName(i), i);
        return index;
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
    NameIndex customIndex(names_.size());
    const NameIndex& standard = standardIndices();
    for (const util::String& name : names_) {
        if (const std::uint32_t* found = standard.find(name.view())) {
            writer.writeU16(static_cast<std::uint16_t>(*found));
            continue;
        }
        const auto next = static_cast<std::uint32_t>(custom.size());
        const std::uint32_t number = customIndex.findOrAdd(name.view(), next);
        if (number == next) custom.push_back(&name);
        writer.writeU16(static_cast<std::uint16_t>(standardNameCount + number));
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
