// The language reference lists every built-in function with its signature;
// the table is compared with what a program registers, so that neither can
// change without the other.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "parser/BuiltinFunction.h"
#include "lang/Type.h"
#include "parser/FunctionDeclaration.h"
#include "parser/Program.h"
#include "source/SourceFile.h"

namespace {

// "void movePoint(uint, uint, uint)": the result, the name and the parameter
// types, as the listing prints a built-in without its semicolon.
using Signature = std::string;

// Repeated rows are kept as duplicates, so that the test can report them; rows that cannot be
// parsed are kept whole for the message.
struct Table {
    std::multiset<Signature> signatures;
    std::vector<std::string> unreadableRows;
};

// Strips spaces only, not tabs; text of nothing but spaces gives an empty string.
std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// A row's first cell, `int abs(int value)`: parameter names are for the
// reader and are dropped.
bool readSignature(const std::string& cell, Signature& signature) {
    static const std::regex shape(R"(^(\w+) (\w+)\(([^()]*)\)$)");
    std::smatch match;
    if (!std::regex_match(cell, match, shape)) return false;
    signature = match[1].str() + " " + match[2].str() + "(";
    std::istringstream parameters(match[3].str());
    bool first = true;
    // An empty list between the parentheses gives no turn at all, so a function without parameters
    // comes out as its name and an empty pair.
    for (std::string parameter; std::getline(parameters, parameter, ',');) {
        std::istringstream words(trimmed(parameter));
        std::string type, name, more;
        words >> type >> name >> more;
        // A type without a name passes; a third word or an empty place between two commas makes
        // the row unreadable.
        if (type.empty() || !more.empty()) return false;
        signature += (first ? "" : ", ") + type;
        first = false;
    }
    signature += ")";
    return true;
}

// The rows of the tables under "## Built-in functions" up to the next
// section of that level; a row whose first cell is code names a function.
Table builtinTable(std::istream& doc) {
    Table table;
    bool inSection = false;
    for (std::string line; std::getline(doc, line);) {
        // A heading with three hashes does not match, so subsections stay inside the section; the
        // next one with two ends it.
        if (line.rfind("## ", 0) == 0) inSection = line == "## Built-in functions";
        if (!inSection || line.rfind("| `", 0) != 0) continue;
        // The row prefix is three characters long, so the cell's text starts at index 3 and runs
        // up to the next backtick.
        const auto close = line.find('`', 3);
        Signature signature;
        if (close == std::string::npos || !readSignature(line.substr(3, close - 3), signature))
            table.unreadableRows.push_back(line);
        else
            table.signatures.insert(signature);
    }
    return table;
}

// A source without any text, so that what Program holds after parsing is what it registered by
// itself. Messages collect in a string instead of reaching the console.
class EmptySource : public SourceFile {
public:
    EmptySource() : SourceFile("empty.orv", std::make_unique<std::istringstream>("")) {}
    std::ostream& output() override { return messages; }
    std::ostringstream messages;
};

// Must write types and separators exactly as readSignature() does, since the two results are
// compared as strings.
Signature signatureOf(const FunctionDeclaration& function) {
    Signature signature = std::string(typeName(function.resultType())) + " " + function.name().toStd() + "(";
    for (std::size_t i = 0; i < function.parameters().size(); ++i)
        signature += (i ? ", " : "") + std::string(typeName(function.parameters()[i].type));
    return signature + ")";
}

std::multiset<Signature> registeredBuiltins() {
    EmptySource source;
    Program program(source);
    program.parse();
    std::multiset<Signature> signatures;
    program.functionDefinitions().forEach([&](const Ref<FunctionDeclaration>& function) {
        if (isBuiltinFunction(*function)) signatures.insert(signatureOf(*function));
    });
    return signatures;
}

// The parameter names of each row, by the row's signature.
std::map<Signature, std::vector<std::string>> parameterNames(std::istream& doc) {
    std::map<Signature, std::vector<std::string>> names;
    bool inSection = false;
    static const std::regex shape(R"(^\| `\w+ \w+\(([^()]*)\)`)");
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Built-in functions";
        std::smatch match;
        Signature signature;
        // The pattern goes first: once it has matched, a closing backtick is sure to exist for the
        // find below.
        if (!inSection || !std::regex_search(line, match, shape) ||
            !readSignature(line.substr(3, line.find('`', 3) - 3), signature))
            continue;
        std::istringstream parameters(match[1].str());
        // Creates the entry even when there are no parameters, so such a function is still found,
        // with an empty list.
        std::vector<std::string>& row = names[signature];
        for (std::string parameter; std::getline(parameters, parameter, ',');) {
            std::istringstream words(parameter);
            std::string type, name;
            words >> type >> name;
            // A parameter without a name adds an empty string, which keeps index i on argument i +
            // 1.
            row.push_back(name);
        }
    }
    return names;
}

// Takes what lies between the first space and the parenthesis: in int abs(int) those are at 3 and
// 7, which gives abs.
std::string nameOf(const Signature& signature) {
    const auto space = signature.find(' ');
    return signature.substr(space + 1, signature.find('(') - space - 1);
}

std::string lines(const std::vector<Signature>& signatures) {
    std::string text;
    for (const Signature& signature : signatures) text += "\n  " + signature;
    return text;
}

}  // namespace

TEST(LanguageReference, BuiltinTableListsExactlyTheRegisteredFunctions) {
    std::ifstream doc(ORVANE_LANGUAGE_DOC);
    ASSERT_TRUE(doc) << "cannot read " << ORVANE_LANGUAGE_DOC;
    const Table table = builtinTable(doc);
    const std::multiset<Signature> registered = registeredBuiltins();
    ASSERT_FALSE(registered.empty());

    EXPECT_TRUE(table.unreadableRows.empty())
        << "rows of the built-in table without a signature like `void touch(uint zone, uint point)`:"
        << lines(table.unreadableRows);

    std::set<std::string> registeredNames;
    for (const Signature& signature : registered) registeredNames.insert(nameOf(signature));
    std::vector<Signature> missing, unknown, wrongSignature, repeated;
    for (const Signature& signature : registered)
        if (table.signatures.count(signature) == 0) missing.push_back(signature);
    // upper_bound steps past equal rows, so each distinct signature is looked at once however
    // often it is listed.
    for (auto it = table.signatures.begin(); it != table.signatures.end(); it = table.signatures.upper_bound(*it)) {
        // Repeated means more rows than registrations: 2 rows for 1 registered function are
        // reported, 2 for 2 are not.
        if (table.signatures.count(*it) > registered.count(*it) && registered.count(*it) != 0)
            repeated.push_back(*it);
        // What is left is registered under no such signature. With only int abs(int) registered, a
        // row int abs(uint) has wrong types, while a row for an unregistered name is unknown.
        if (registered.count(*it) != 0) continue;
        (registeredNames.count(nameOf(*it)) ? wrongSignature : unknown).push_back(*it);
    }
    EXPECT_TRUE(missing.empty()) << "built-in functions missing from the table:" << lines(missing);
    EXPECT_TRUE(wrongSignature.empty())
        << "rows whose function exists with other parameter or result types:" << lines(wrongSignature);
    EXPECT_TRUE(unknown.empty()) << "rows naming no built-in function:" << lines(unknown);
    EXPECT_TRUE(repeated.empty()) << "rows listed more than once:" << lines(repeated);
}

// The link checks take a built-in's arguments as point numbers and control
// value indices by its recipe; the reference names those parameters, and
// the two must say the same.
TEST(LanguageReference, ParameterNamesAgreeWithThePointsAndControlValuesTheRecipesCheck) {
    std::ifstream doc(ORVANE_LANGUAGE_DOC);
    ASSERT_TRUE(doc) << "cannot read " << ORVANE_LANGUAGE_DOC;
    const std::map<Signature, std::vector<std::string>> names = parameterNames(doc);
    // A parameter is taken for a point by its name alone. A new name for a point in the reference
    // has to be added here, or the recipe's entry finds no partner and the test fails.
    const std::set<std::string> pointNames = {"point", "point1", "point2", "ref", "ref1", "ref2",
                                              "a0",    "a1",     "b0",     "b1",  "low",  "high"};
    const std::set<std::string> zoneNames = {"zone", "zone1", "zone2", "refZone", "zoneA", "zoneB"};
    EmptySource source;
    Program program(source);
    program.parse();
    program.functionDefinitions().forEach([&](const Ref<FunctionDeclaration>& function) {
        const auto* builtin = dynamic_cast<const BuiltinFunction*>(function.get());
        if (!builtin) return;
        const Signature signature = signatureOf(*builtin);
        auto row = names.find(signature);
        if (row == names.end()) return;  // the other test reports it
        const BuiltinCall& call = builtin->call();
        // expected comes from the documented names and found from the recipe, in the same wording.
        // For touch(uint zone, uint point) index 1 gives the entry "point 2 point", as arguments
        // are numbered from 1.
        std::set<std::string> expected, found;
        for (std::size_t i = 0; i < row->second.size(); ++i) {
            const std::string& name = row->second[i];
            const std::string argument = std::to_string(i + 1) + " " + name;
            if (pointNames.count(name)) expected.insert("point " + argument);
            if (name == "cvt") expected.insert("control value " + argument);
        }
        // The lookups use at(), so a recipe naming an argument past the documented ones throws
        // instead of reading outside the row.
        for (const BuiltinCall::PointArgument& point : call.recipe().points) {
            found.insert("point " + std::to_string(point.argument) + " " + row->second.at(point.argument - 1));
            // A point's zone comes from the zone argument before it, or from
            // the graphics state (delta functions), or is the glyph's.
            if (!point.zone) continue;
            const int zone = call.zoneArgument(*point.zone);
            // 0 means that no argument supplies the zone. The check has to end here, as zone - 1
            // would not be a valid index.
            if (zone == 0) {
                // Only the delta functions take the zone that is in force.
                EXPECT_TRUE(call.recipe().glyphZone == point.zone || builtin->name().view().starts_with("deltaP"))
                    << signature << ": nothing sets the zone of argument " << point.argument;
                continue;
            }
            EXPECT_TRUE(zoneNames.count(row->second.at(zone - 1)) && zone < point.argument)
                << signature << ": the zone of argument " << point.argument << " is argument " << zone;
        }
        for (int argument : call.recipe().controlValues)
            found.insert("control value " + std::to_string(argument) + " " + row->second.at(argument - 1));
        // Comparing whole sets catches both a documented point the recipe leaves out and a checked
        // argument whose name says otherwise.
        EXPECT_EQ(found, expected) << signature;
    });
}
