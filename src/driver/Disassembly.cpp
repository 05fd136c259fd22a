/*
 * Decodes the programs of a font and prints them as text, giving back an exit status. After the
 * argument check, listPrograms hands over to list, which reads the font, turns the glyph arguments
 * into indices and passes fpgm, prep and then the glyph programs to listProgram. Damage in one
 * program lowers the status but does not stop the ones after it. An exception does end the
 * listing, with one message after whatever was printed before it.
 */
#include "driver/Disassembly.h"

#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <vector>

#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/Table.h"
#include "driver/Driver.h"
#include "instructions/Decoder.h"
#include "instructions/Instruction.h"
#include "preview/GlyphLookup.h"
#include "util/OverflowException.h"
#include "util/Ref.h"
#include "util/String.h"

namespace {

// A glyph whose name is absent is headed by its index alone, as in: glyph 3.
util::String glyphProgramName(OpenType::TrueTypeFont& font, std::uint16_t index) {
    util::String name = "glyph " + util::String::fromUnsigned(index);
    const util::String& glyphName = font.glyph(index)->name();
    if (!glyphName.isAbsent()) name += " \"" + glyphName + "\"";
    return name;
}

// Lists one program; false when it is damaged. A missing program is absent,
// which is no damage.
bool listProgram(std::ostream& out, const util::String& name, const Ref<OpenType::ByteBuffer>& code) {
    if (!code) {
        out << name << ": absent" << std::endl;
        return true;
    }
    out << name << ": " << code->size() << (code->size() == 1 ? " byte" : " bytes") << std::endl;
    std::vector<Ref<Instruction>> instructions;
    // The vector receives the instructions decoded before any damage, and the returned text says
    // what went wrong, absent when nothing did. That is why the instructions are printed first and
    // the error after them.
    util::String damage = decodeInstructionsUpToDamage(*code, name, instructions);
    for (const Ref<Instruction>& instruction : instructions)
        out << "  " << util::String::fromUnsigned(static_cast<std::uint32_t>(instruction->offset()), 10, 5) << "  "
            << util::String::fromUnsigned(instruction->opcode(), 16, 2) << "  " << instruction->describe() << '\n';
    if (!damage.isAbsent()) out << "  Error: " << damage << '\n';
    out.flush();
    return damage.isAbsent();
}

// A missing table gives an empty reference, which listProgram reports as absent rather than as
// damage.
Ref<OpenType::ByteBuffer> tableData(OpenType::TrueTypeFont& font, OpenType::Tag tag) {
    Ref<OpenType::Table> table = font.table(tag, false);
    if (!table) return {};
    return table->fileData();
}

int list(int argc, const char* const* argv, std::ostream& out) {
    auto font = makeRef<DriverFont>();
    font->read(util::String(argv[2]));
    // Every named glyph is found before anything is listed, so that a wrong
    // name gives one message and no listing.
    const preview::GlyphLookup lookup(*font);
    std::vector<std::uint16_t> glyphs;
    for (int i = 3; i < argc; ++i) {
        const std::optional<std::uint16_t> index = lookup.find(argv[i]);
        if (!index) {
            out << "Error: " << lookup.unknownMessage(argv[i]) << "." << std::endl;
            return -1;
        }
        glyphs.push_back(*index);
    }
    if (argc == 3)
        for (std::uint32_t i = 0; i < font->glyphCount(); ++i) glyphs.push_back(static_cast<std::uint16_t>(i));

    bool clean = listProgram(out, "fpgm", tableData(*font, "fpgm"));
    // The call stands to the left of && so that it runs even when clean is already false; the
    // other way round, the first damaged program would silence all later ones.
    clean = listProgram(out, "prep", tableData(*font, "prep")) && clean;
    for (std::uint16_t index : glyphs) {
        Ref<OpenType::ByteBuffer> code = font->glyph(index)->instructions();
        // A glyph without instructions gets an empty buffer, so it is listed with 0 bytes;
        // "absent" stays reserved for a missing table.
        if (!code) code = makeRef<OpenType::ByteBuffer>();
        clean = listProgram(out, glyphProgramName(*font, index), code) && clean;
    }
    return clean ? 0 : -1;
}

}  // namespace

int listPrograms(int argc, const char* const* argv, std::ostream& out) {
    if (argc < 3) {
        out << "Error: -d needs the name of a font file." << std::endl;
        return -1;
    }
    // std::bad_alloc derives from std::exception, so its handler has to come before the general
    // one to be reached. The handlers only print; control then falls to the return of -1 below.
    try {
        return list(argc, argv, out);
    } catch (const OpenType::Exception& e) {
        out << "Error: " << e.text() << std::endl;
    } catch (const std::bad_alloc&) {
        out << "Fatal error: out of memory." << std::endl;
    } catch (const util::overflow_exception&) {
        out << "Fatal error: arithmetic overflow." << std::endl;
    } catch (const std::exception& e) {
        out << "Fatal error: " << e.what() << "." << std::endl;
    }
    return -1;
}
