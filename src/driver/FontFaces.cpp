/*
 * Lets a command line pick one face of a font collection or list them all, and gives a mode the
 * font it works on. The option parser fills a FaceChoice, whose face index ModeFont passes on when
 * it reads a font from a file. The listing opens every face as a font of its own and takes its
 * name straight from the bytes of the name table. A face that cannot be read costs its own line
 * and the exit status, while the listing goes on.
 */
#include "driver/FontFaces.h"

#include "driver/ProgramInMemory.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Exception.h"
#include "OpenType/TrueTypeFont.h"
#include "util/Ref.h"

namespace {

constexpr const char* faceOption = "--face";

class ListedFont : public OpenType::TrueTypeFont {
public:
    // Dropped, so that a face's line holds just its name and glyph count, or its error.
    void warning(const Ref<OpenType::Exception>&) override {}
};

std::uint32_t u16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }

// UTF-16 (big-endian) as UTF-8; what is not a character of the basic
// plane becomes a question mark.
std::string fromUtf16(const std::uint8_t* p, std::uint32_t length) {
    std::string text;
    // Steps by whole units, so an odd last byte is left out. Each half of a surrogate pair is a
    // unit of its own, so a pair gives two question marks.
    for (std::uint32_t i = 0; i + 1 < length; i += 2) {
        const std::uint32_t c = u16(p + i);
        if (c >= 0xD800 && c < 0xE000) text += '?';
        else if (c < 0x80) text += static_cast<char>(c);
        else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes from 0x800 up: 0x20AC becomes E2 82 AC.
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// The font's full name (name 4), else its family name (name 1), from a
// Windows Unicode or a Macintosh Roman record; absent when the table
// holds neither or is damaged.
std::optional<std::string> fullName(OpenType::TrueTypeFont& font) {
    const Ref<OpenType::Table> table = font.table("name", false);
    if (!table) return std::nullopt;
    const Ref<OpenType::ByteBuffer> data = table->fileData();
    const std::uint8_t* bytes = data->data();
    const std::uint32_t size = data->size();
    if (size < 6) return std::nullopt;
    const std::uint32_t count = u16(bytes + 2);
    const std::uint32_t strings = u16(bytes + 4);
    // The outer loop is over the names, so a full name anywhere in the table wins over a family
    // name that stands before it. The 6 byte header and the 12 byte records are checked against
    // the size, as the count may claim more records than there are.
    for (std::uint32_t wanted : {4u, 1u})
        for (std::uint32_t i = 0; i < count && 6 + 12 * (i + 1) <= size; ++i) {
            const std::uint8_t* record = bytes + 6 + 12 * i;
            const std::uint32_t platform = u16(record);
            const std::uint32_t encoding = u16(record + 2);
            if (u16(record + 6) != wanted) continue;
            const std::uint32_t length = u16(record + 8);
            const std::uint32_t at = strings + u16(record + 10);
            // A record whose text runs past the table is passed over, and a later one may still
            // serve.
            if (std::uint64_t{at} + length > size) continue;
            if (platform == 3 && (encoding == 1 || encoding == 10)) return fromUtf16(bytes + at, length);
            if (platform == 1 && encoding == 0) {
                std::string text(reinterpret_cast<const char*>(bytes + at), length);
                for (char& c : text)
                    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
                return text;
            }
        }
    return std::nullopt;
}

}  // namespace

// Returns the number of arguments used: 0 when argv[i] is another option, 2 when it was taken, -1
// with error set. choice changes only on success.
int takeFaceOption(int argc, const char* const* argv, int i, FaceChoice& choice, util::String& error) {
    if (std::strcmp(argv[i], faceOption) != 0) return 0;
    const util::String usage = util::String(faceOption) + " needs the index of a face of a collection, from 0, or " +
                               "\"list\" to list them, as in " + faceOption + " 1.";
    if (i + 1 == argc) {
        error = usage;
        return -1;
    }
    const std::string_view value = argv[i + 1];
    if (value == "list") {
        choice.list = true;
        return 2;
    }
    std::uint64_t face = 0;
    for (char c : value) {
        // All ones marks a bad character or a number grown too large, and ends the loop below.
        // 429496729 may still take a digit: a 5 gives 4294967295, the largest index accepted,
        // while a 6 goes over.
        if (c < '0' || c > '9' || face > 0xFFFFFFFFu / 10) face = ~std::uint64_t{0};
        else face = face * 10 + static_cast<std::uint64_t>(c - '0');
        if (face > 0xFFFFFFFFu) break;
    }
    // An empty value leaves face at 0 and would otherwise pass for the first face.
    if (value.empty() || face > 0xFFFFFFFFu) {
        error = "The face \"" + util::String(value) + "\" is no index: " + usage;
        return -1;
    }
    choice.face = static_cast<std::uint32_t>(face);
    return 2;
}

int listFaces(std::ostream& out, const util::String& fileName) {
    const std::optional<std::uint32_t> faces = OpenType::Font::collectionSize(fileName);
    out << fileName;
    if (faces) out << ": a font collection of " << *faces << (*faces == 1 ? " face" : " faces") << '\n';
    else out << ": one font, not a collection\n";
    // A damaged header may claim more faces than the file has room for.
    std::uint64_t listed = faces ? *faces : 1;
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(fileName.c_str(), failed);
    // A 12 byte header, then 4 bytes for the place of each face: a file of 20 bytes has room for
    // 2. A size that cannot be had counts as no room.
    const std::uint64_t room = !failed && size >= 12 ? (size - 12) / 4 : 0;
    int status = 0;
    if (faces && listed > room) {
        out << "  Error: the header names " << listed << " faces, but the file has room for the places of only "
            << room << '\n';
        listed = room;
        status = -1;
    }
    for (std::uint32_t face = 0; face < listed; ++face) {
        out << "  face " << face << ": ";
        auto font = makeRef<ListedFont>();
        try {
            font->readFace(fileName, face);
            // Asked for before anything is printed, so that a failure here leaves the line to the
            // error alone.
            const std::uint32_t glyphs = font->glyphCount();
            if (const std::optional<std::string> name = fullName(*font)) out << '"' << *name << "\", ";
            out << glyphs << (glyphs == 1 ? " glyph" : " glyphs") << '\n';
        } catch (const OpenType::Exception& e) {
            out << "Error: " << e.text() << '\n';
            status = -1;
        }
    }
    out.flush();
    return status;
}

class ModeFont::KeptWarnings : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>& warning) override { warnings.push_back(warning->text()); }
    std::vector<util::String> warnings;
};

// With a program its font is shared and neither fileName nor face is looked at. Otherwise the face
// is read here, and a failure to read it leaves the constructor.
ModeFont::ModeFont(const util::String& fileName, const FaceChoice& face, const ProgramInMemory* program) {
    if (program) {
        font_ = program->font();
        return;
    }
    read_ = makeRef<KeptWarnings>();
    read_->readFace(fileName, face.face);
    font_ = read_;
}

// read_ is set only for a font read from a file; a compiled one has the separate list.
std::vector<util::String>& ModeFont::warnings() { return read_ ? read_->warnings : compiledWarnings_; }
