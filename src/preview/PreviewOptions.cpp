/*
 * Turns command-line arguments into a PreviewOptions and a list of sizes, and refuses malformed
 * values with a one-line complaint. The argument loop belongs to the caller: takeOption handles
 * one argument per call and judges it alone, so an option that depends on --svg is accepted in
 * either order and checkOptions can only decide after the last call. A --size list and a
 * waterfall's two ends go through the same digit check, so both obey the same limits and complain
 * in the same words. sizesToHint then merges the two sources.
 */
#include "preview/PreviewOptions.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace preview {

namespace {

const char* const svgOption = "--svg";
const char* const sheetOption = "--sheet";
const char* const waterfallOption = "--waterfall";
const char* const textOption = "--text";

util::String sizeRule() {
    return "sizes are whole numbers of pixels per em from " + util::String::fromUnsigned(minPpem) + " to " +
           util::String::fromUnsigned(maxPpem);
}

// A size in range, digits only; more than four digits is out of range
// whatever they say.
std::optional<unsigned> sizeOf(std::string_view text) {
    // The length limit also keeps the sum below from overflowing, since four digits give at most
    // 9999. Leading zeros count towards it: 0012 is 12, but 00012 is refused.
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + unsigned(c - '0');
    }
    if (value < minPpem || value > maxPpem) return std::nullopt;
    return value;
}

util::String badSize(std::string_view text) {
    return "Bad size \"" + util::String(text) + "\": " + sizeRule();
}

bool parseRange(std::string_view text, SizeRange& range, util::String& error) {
    // The split is at the first dash, so any further dash stays in the second part and fails there
    // as a non-digit.
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        error = "Bad waterfall \"" + util::String(text) + "\": give the first and the last size, as in " +
                waterfallOption + " 9-24";
        return false;
    }
    const std::string_view first = text.substr(0, dash);
    const std::string_view last = text.substr(dash + 1);
    const std::optional<unsigned> from = sizeOf(first);
    const std::optional<unsigned> to = sizeOf(last);
    if (!from || !to) {
        // When both ends are bad, only the first is reported.
        error = badSize(from ? last : first);
        return false;
    }
    if (*from > *to) {
        error = "Bad waterfall \"" + util::String(text) + "\": the first size is larger than the last";
        return false;
    }
    // Both ends count, so 1-100 is exactly 100 sizes and passes while 1-101 does not. The
    // subtraction is unsigned and relies on the order check above.
    if (*to - *from + 1 > maxWaterfallSizes) {
        error = "Bad waterfall \"" + util::String(text) + "\": at most " +
                util::String::fromUnsigned(maxWaterfallSizes) + " sizes";
        return false;
    }
    range = {*from, *to};
    return true;
}

}  // namespace

int takeOption(int argc, const char* const* argv, int i, PreviewOptions& options, util::String& error) {
    const char* argument = argv[i];
    if (std::strcmp(argument, sheetOption) == 0) {
        options.sheet = true;
        return 1;
    }
    if (std::strcmp(argument, textOption) == 0) {
        // An empty argument counts as a missing value.
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            error = util::String(textOption) + " needs the text to set: " + textOption + " STRING, as in " + textOption +
                    " Hamburgefonstiv";
            return -1;
        }
        options.text = util::String(argv[i + 1]);
        return 2;
    }
    const bool svg = std::strcmp(argument, svgOption) == 0;
    const bool waterfall = std::strcmp(argument, waterfallOption) == 0;
    if (!svg && !waterfall) return 0;
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        error = svg ? util::String(svgOption) + " needs a folder: " + svgOption + " DIR"
                    : util::String(waterfallOption) + " needs sizes: " + waterfallOption + " FROM-TO, as in " +
                          waterfallOption + " 9-24";
        return -1;
    }
    if (svg) {
        options.svgFolder = util::String(argv[i + 1]);
        return 2;
    }
    // Parsed into a local first, so a bad range leaves an earlier waterfall in options untouched.
    SizeRange range;
    if (!parseRange(argv[i + 1], range, error)) return -1;
    options.waterfall = range;
    return 2;
}

bool checkOptions(const PreviewOptions& options, util::String& error) {
    if (options.wantsPictures() || (!options.sheet && !options.waterfall && options.text.isAbsent())) return true;
    // Names one option even if several lack the folder: the sheet before the waterfall, the
    // waterfall before the text.
    const char* option = options.sheet ? sheetOption : options.waterfall ? waterfallOption : textOption;
    error = util::String(option) + " draws into the folder of " + svgOption + ": add " + svgOption + " DIR";
    return false;
}

// Order and duplicates are kept. On failure the sizes read before the bad item stay in the list:
// 12,x leaves 12.
bool parseSizes(std::string_view text, std::vector<unsigned>& sizes, util::String& error) {
    sizes.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // With no comma left, the count is npos and substr takes the rest of the text.
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const std::optional<unsigned> size = sizeOf(item);
        if (!size) {
            error = badSize(item);
            return false;
        }
        sizes.push_back(*size);
        if (comma == std::string_view::npos) return true;
        // After a trailing comma this equals the text's length, which substr still allows; the
        // empty item it yields is then refused as a bad size.
        start = comma + 1;
    }
}

// Sizes 12,10 with waterfall 9-12 give 12, 10, 9, 11. Searching only the given sizes is enough,
// because the range itself never repeats one.
std::vector<unsigned> sizesToHint(const std::vector<unsigned>& sizes, const PreviewOptions& options) {
    std::vector<unsigned> all = sizes;
    if (options.waterfall)
        for (unsigned ppem = options.waterfall->first; ppem <= options.waterfall->last; ++ppem)
            if (std::find(sizes.begin(), sizes.end(), ppem) == sizes.end()) all.push_back(ppem);
    return all;
}

// The option names and column widths are written out in the literals, so renaming an option means
// editing it here as well as in its constant.
void printOptionUsage(std::ostream& out) {
    out << "       --svg DIR            write one SVG picture per glyph and size into DIR:" << std::endl
        << "                            the pixel grid, the lit pixels, the outline before" << std::endl
        << "                            and after hinting and the numbered points" << std::endl
        << "       --sheet              with --svg: all glyphs and sizes in one picture," << std::endl
        << "                            sheet.svg" << std::endl
        << "       --waterfall FROM-TO  with --svg: waterfall.svg, the glyphs set as a text" << std::endl
        << "                            at each size from FROM to TO, hinted beside unhinted" << std::endl
        << "       --text STRING        with --svg: text.svg, the string set at each size," << std::endl
        << "                            hinted beside unhinted" << std::endl
        << "       --render mono|gray|lcd  hint for FreeType's rendering and show its pixels" << std::endl
        << "                            (also for --trace; mono for version 35, gray for 40)" << std::endl;
}

}  // namespace preview
