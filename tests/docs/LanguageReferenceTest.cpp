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

struct Table {
    std::multiset<Signature> signatures;
    std::vector<std::string> unreadableRows;
};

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
    for (std::string parameter; std::getline(parameters, parameter, ',');) {
        std::istringstream words(trimmed(parameter));
        std::string type, name, more;
        words >> type >> name >> more;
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
        if (line.rfind("## ", 0) == 0) inSection = line == "## Built-in functions";
        if (!inSection || line.rfind("| `", 0) != 0) continue;
        const auto close = line.find('`', 3);
        Signature signature;
        if (close == std::string::npos || !readSignature(line.substr(3, close - 3), signature))
            table.unreadableRows.push_back(line);
        else
            table.signatures.insert(signature);
    }
    return table;
}

class EmptySource : public SourceFile {
public:
    EmptySource() : SourceFile("empty.orv", std::make_unique<std::istringstream>("")) {}
    std::ostream& output() override { return messages; }
    std::ostringstream messages;
};

std::multiset<Signature> registeredBuiltins() {
    EmptySource source;
    Program program(source);
    program.parse();
    std::multiset<Signature> signatures;
    program.functionDefinitions().forEach([&](const Ref<FunctionDeclaration>& function) {
        if (!isBuiltinFunction(*function)) return;
        Signature signature = std::string(typeName(function->resultType())) + " " + function->name().toStd() + "(";
        for (std::size_t i = 0; i < function->parameters().size(); ++i)
            signature += (i ? ", " : "") + std::string(typeName(function->parameters()[i].type));
        signatures.insert(signature + ")");
    });
    return signatures;
}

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
    for (auto it = table.signatures.begin(); it != table.signatures.end(); it = table.signatures.upper_bound(*it)) {
        if (table.signatures.count(*it) > registered.count(*it) && registered.count(*it) != 0)
            repeated.push_back(*it);
        if (registered.count(*it) != 0) continue;
        (registeredNames.count(nameOf(*it)) ? wrongSignature : unknown).push_back(*it);
    }
    EXPECT_TRUE(missing.empty()) << "built-in functions missing from the table:" << lines(missing);
    EXPECT_TRUE(wrongSignature.empty())
        << "rows whose function exists with other parameter or result types:" << lines(wrongSignature);
    EXPECT_TRUE(unknown.empty()) << "rows naming no built-in function:" << lines(unknown);
    EXPECT_TRUE(repeated.empty()) << "rows listed more than once:" << lines(repeated);
}
