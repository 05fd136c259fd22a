/*
 * Turns command-line text into the options of a hinting run and its list of sizes. A caller starts
 * from commandLineHintOptions, then offers argument positions to takeHintOption, which changes the
 * options in place and answers how far to advance; parseSizes handles the size list on its own.
 * Names and numbers must match exactly, case included. Complaints are handed back as text and
 * nothing here prints or exits, so the caller decides what a bad argument does.
 */
#include "hinting/HintArguments.h"

#include <cstring>
#include <optional>

namespace hinting {

HintOptions commandLineHintOptions() {
    HintOptions options;
    options.interpreterVersion = defaultInterpreterVersion;
    // Left at Default instead of settled here, because a later --interpreter can still change the
    // version the default rendering depends on.
    options.target = LoadTarget::Default;
    return options;
}

namespace {

// "--render mono|gray|lcd": the rendering to hint for.
int takeRenderOption(int argc, const char* const* argv, int i, HintOptions& options, util::String& error) {
    // Must come before argv[i + 1] is read. Only the end of the line counts as a missing value: in
    // "--render --pedantic" the second word is taken as the rendering and refused by name.
    if (i + 1 == argc) {
        error = "--render needs the rendering to show: mono, gray or lcd.";
        return -1;
    }
    const char* name = argv[i + 1];
    if (std::strcmp(name, "mono") == 0) options.target = LoadTarget::Mono;
    else if (std::strcmp(name, "gray") == 0) options.target = LoadTarget::Gray;
    else if (std::strcmp(name, "lcd") == 0) options.target = LoadTarget::Lcd;
    else {
        error = util::String("The rendering \"") + name + "\" is none of mono, gray and lcd.";
        return -1;
    }
    return 2;
}

}  // namespace

int takeHintOption(int argc, const char* const* argv, int i, HintOptions& options, util::String& error) {
    if (std::strcmp(argv[i], "--render") == 0) return takeRenderOption(argc, argv, i, options, error);
    if (std::strcmp(argv[i], "--pedantic") == 0) {
        options.pedantic = true;
        return 1;
    }
    // Zero leaves the argument unclaimed, so the caller can offer it to another parser.
    if (std::strcmp(argv[i], "--interpreter") != 0) return 0;
    if (i + 1 == argc) {
        error = "--interpreter needs the interpreter version to emulate: 35 or 40.";
        return -1;
    }
    const char* version = argv[i + 1];
    if (std::strcmp(version, "35") == 0) {
        options.interpreterVersion = 35;
    } else if (std::strcmp(version, "40") == 0) {
        options.interpreterVersion = 40;
    } else {
        error = util::String("The interpreter version \"") + version + "\" is neither 35 nor 40.";
        return -1;
    }
    return 2;
}

namespace {

// Digits only, from 1 to largest.
std::optional<std::int32_t> sizeOf(std::string_view text, std::int32_t largest) {
    // An empty text comes from a missing number, as in "12-", "-12" or "8,,10".
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Tested after each digit, so a long number stops early: with largest 1000, "99999" is
        // refused at its fourth digit, when value is 9999.
        if (value > static_cast<std::uint32_t>(largest)) return std::nullopt;
    }
    // Refuses "0" and "000"; leading zeros are otherwise accepted, so "012" is 12.
    if (value == 0) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

util::String parseSizes(std::string_view text, std::int32_t largest, std::vector<std::int32_t>& sizes) {
    const util::String bad = "The sizes \"" + util::String(text) + "\" are not pixels per em from 1 to " +
                             util::String::fromUnsigned(static_cast<std::uint32_t>(largest)) +
                             ", as in 12, 9,12,16, 7-30 or 8,10-12.";
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const std::size_t dash = item.find('-');
        // Without a dash, substr(0, npos) is the whole item. With several, the split is at the
        // first: "7-30-40" gives 7 and "30-40", which sizeOf refuses for its dash.
        const std::optional<std::int32_t> first = sizeOf(item.substr(0, dash), largest);
        const std::optional<std::int32_t> last =
            dash == std::string_view::npos ? first : sizeOf(item.substr(dash + 1), largest);
        if (!first || !last) return bad;
        if (*first > *last)
            return "The sizes \"" + util::String(item) + "\" run backwards: give the smaller first, as in " +
                   util::String::fromUnsigned(static_cast<std::uint32_t>(*last)) + "-" +
                   util::String::fromUnsigned(static_cast<std::uint32_t>(*first)) + ".";
        // Appended item by item, so a complaint about a later item leaves the earlier sizes in the
        // vector: "8,x" fails with 8 already added.
        for (std::int32_t size = *first; size <= *last; ++size) sizes.push_back(size);
        if (comma == std::string_view::npos) return util::String();
        // After a trailing comma start equals the text's length, which substr allows; the item is
        // then empty and refused.
        start = comma + 1;
    }
}

}  // namespace hinting
