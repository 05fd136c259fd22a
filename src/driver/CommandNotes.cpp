/*
 * Turns a rejected argument or an #input name into a one-line note on the given stream. For an
 * argument the checks run from certain to vague, and the first that applies ends the note: empty,
 * exactly a known option, near one, a source file by its ending, none of these. For an input the
 * file system decides: a name that cannot be opened gets a note on paths, and a file that opens is
 * read no further than its first four bytes. An input that fits neither case gets no text.
 */
#include "driver/CommandNotes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "util/Spelling.h"

namespace {

// kind picks the explanation noteUnparsedArgument gives when the argument is exactly this name;
// nearestOption looks at the name alone.
struct KnownOption {
    const char* name;
    enum Kind { Alone, WithValue, Mode, Standalone } kind;
};

// Everything the command line knows, in the order a near miss prefers.
constexpr std::array<KnownOption, 18> knownOptions = {{
    {"-o", KnownOption::Alone},
    {"-l", KnownOption::Alone},
    {"-k", KnownOption::Alone},
    {"--preview", KnownOption::WithValue},
    {"--size", KnownOption::WithValue},
    {"--svg", KnownOption::WithValue},
    {"--sheet", KnownOption::Alone},
    {"--waterfall", KnownOption::WithValue},
    {"--interpreter", KnownOption::WithValue},
    {"--pedantic", KnownOption::Alone},
    {"--quiet", KnownOption::Alone},
    {"--hint", KnownOption::Mode},
    {"--trace", KnownOption::Mode},
    {"--points", KnownOption::Mode},
    {"-d", KnownOption::Mode},
    {"--help", KnownOption::Standalone},
    {"-h", KnownOption::Standalone},
    {"--version", KnownOption::Standalone},
}};

// The known option the argument most likely mistypes: the fewest edits,
// within what counts as a slip for its length (at least one for an
// argument of three characters or more, so that -size finds --size).
const KnownOption* nearestOption(std::string_view argument) {
    int allowed = util::NearNames::editsAllowed(argument.size());
    if (allowed == 0 && argument.size() >= 3) allowed = 1;
    const KnownOption* nearest = nullptr;
    // One more than allowed, so that the strict comparison below accepts a distance of exactly
    // allowed: with 1 edit allowed best starts at 2, and 1 passes where 2 does not.
    int best = allowed + 1;
    for (const KnownOption& option : knownOptions) {
        const int distance = util::typoDistance(argument, option.name);
        // A negative distance is no match. On a tie the earlier entry stays, which is why the
        // table's order matters.
        if (distance >= 0 && distance < best) {
            best = distance;
            nearest = &option;
        }
    }
    return nearest;
}

bool endsWith(std::string_view text, std::string_view end) {
    // The size is compared first because the subtraction would wrap for a text shorter than end.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

void noteUnparsedArgument(std::ostream& out, int index, std::string_view argument) {
    if (argument.empty()) {
        out << "note: argument " << index << " is empty." << std::endl;
        return;
    }
    // The sentence stays open here; each way out below adds its own ending and the full stop.
    out << "note: argument " << index << " is \"" << argument << "\"";
    const KnownOption* exact = nullptr;
    for (const KnownOption& option : knownOptions)
        if (argument == option.name) exact = &option;
    // Exact names are handled before near ones, since nearestOption would offer such an argument
    // itself, at distance 0.
    if (exact) {
        switch (exact->kind) {
            case KnownOption::Mode:
                out << ", which starts a mode of its own: it comes first, before the font or program";
                break;
            case KnownOption::Standalone: out << ", which stands alone: Orvane " << argument; break;
            case KnownOption::WithValue:
                out << ", which needs its value after it, and both come before the source file";
                break;
            case KnownOption::Alone: break;  // always parsed
        }
        out << "." << std::endl;
        return;
    }
    if (const KnownOption* nearest = nearestOption(argument)) {
        out << "; the nearest option is " << nearest->name << "." << std::endl;
        return;
    }
    // Reached only when no option is near, so a very short source name that resembles an option
    // gets the option's note instead.
    if (endsWith(argument, ".orv")) {
        out << ": the source file comes last, after the options." << std::endl;
        return;
    }
    out << ", which is near no option; Orvane --help lists them." << std::endl;
}

void noteUnreadableInput(std::ostream& out, const util::String& inputName, const util::String& sourceName) {
    namespace fs = std::filesystem;
    const fs::path input(inputName.c_str());
    // Only a file that is there as a regular one is looked into: opening a
    // FIFO that no program writes to would wait for good, and its error
    // has said what it is.
    std::error_code unknown;
    const fs::file_type type = fs::status(input, unknown).type();
    // A directory or a FIFO ends here without a note. A missing file goes on, because its failed
    // opening leads to the note on paths, and so does one whose type could not be learned.
    if (!unknown && type != fs::file_type::regular && type != fs::file_type::not_found) return;
    std::ifstream file(input, std::ios::binary);
    if (!file) {
        std::error_code failed;
        const fs::path here = fs::current_path(failed);
        out << "note: #input names \"" << inputName << "\"";
        if (input.is_absolute()) {
            out << ", which cannot be opened";
        } else {
            out << ": names are relative to the folder Orvane runs in";
            if (!failed) out << ", " << here.string();
            out << ", not to the source file";
        }
        // The likeliest slip: a name written relative to the source file.
        const fs::path beside = fs::path(sourceName.c_str()).parent_path() / input;
        // A source name without a folder gives back the input itself, which has just failed to
        // open. Otherwise src/a.orv and fonts/x.ttf make src/fonts/x.ttf, offered only if it is
        // there.
        if (!input.is_absolute() && beside != input && fs::is_regular_file(beside, failed))
            out << "; \"" << beside.string() << "\" is there";
        out << "." << std::endl;
        return;
    }
    char tag[4] = {};
    // A file shorter than four bytes fails the read and gets no note. The length is passed because
    // tag has no terminating null.
    if (!file.read(tag, 4) || std::string_view(tag, 4) != "ttcf") return;
    fs::path face = input;
    // Only the last part of the path changes, so fonts/Sans.ttc suggests fonts/Sans-0.ttf, the 0
    // being the face number in the command.
    face.replace_filename(input.stem().string() + "-0.ttf");
    out << "note: #input takes one font, and \"" << inputName << "\" is a collection: take a face out of it "
        << "into a font of its own first, e.g. with fontTools: pyftsubset \"" << inputName
        << "\" --font-number=0 --glyphs='*' --output-file=\"" << face.string() << "\" (Orvane --points \""
        << inputName << "\" --face list lists the faces)." << std::endl;
}
