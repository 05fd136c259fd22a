// The code of a program's functions generated on several threads must be
// the bytes one thread generates, function by function: what the shared
// pieces (push values, lookups, the nodes of global constants) give each
// function may not depend on what another thread is doing.

#include "parser/FunctionCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramTestSupport.h"
#include "codegen/StackModel.h"
#include "util/Parallel.h"

namespace {

// Glyph functions that call helpers with arguments, branch and loop (jumps
// to relax), push constants below and above a byte and read globals.
std::string manyFunctions(int glyphs, std::vector<std::string>& names) {
    std::string text = test::helperFunctions;
    for (int g = 0; g < glyphs; ++g) {
        std::string name = "g" + std::to_string(g);
        names.push_back(name);
        const std::string n = std::to_string(g);
        text += "void " + name + "() {\n    setVectorsY();\n";
        for (int k = 0; k < g % 5 + 1; ++k)
            text += "    hint(" + std::to_string(k) + "u, pick(" + n + "u, " + std::to_string(300 + g) + "u), " +
                    std::to_string(k % 3) + ");\n";
        if (g % 3 == 0) text += "    if (last > " + n + "u) touch(1u, " + std::to_string(g * 7) + "u);\n";
        text += "}\n";
    }
    return text;
}

std::vector<Ref<FunctionDeclaration>> definitions(const Program& program) {
    std::vector<Ref<FunctionDeclaration>> functions;
    program.functionDefinitions().forEach([&](const Ref<FunctionDeclaration>& f) { functions.push_back(f); });
    return functions;
}

// A function without code shows as {1, whether a block was made}, which no
// encoded block is (1 is not an opcode that stands alone).
std::vector<std::uint8_t> bytesOrMark(const Ref<OpenType::ByteBuffer>& bytes, bool generated) {
    return bytes ? ::bytesOf(bytes) : std::vector<std::uint8_t>{1, generated};
}

std::vector<std::vector<std::uint8_t>> allBytes(const std::vector<FunctionCode>& codes) {
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const FunctionCode& code : codes)
        bytes.push_back(bytesOrMark(code.bytes, code.generated));
    return bytes;
}

TEST(FunctionCode, SeveralThreadsGenerateTheBytesOfOne) {
    std::vector<std::string> names;
    test::Compiled compiled = test::Compiled::with<Program>(manyFunctions(600, names));
    ASSERT_EQ(compiled.messages(), "");
    std::vector<const char*> glyphs;
    for (const std::string& name : names) glyphs.push_back(name.c_str());
    compiled.link(glyphs);
    const std::vector<Ref<FunctionDeclaration>> functions = definitions(*compiled.program);

    for (bool optimise : {false, true})
        for (bool asGlyph : {true, false}) {
            SCOPED_TRACE(std::string(optimise ? "optimised " : "plain ") + (asGlyph ? "glyph programs" : "bodies"));
            OptimiseScope scope(optimise);
            const unsigned saved = util::workThreadLimit;
            util::workThreadLimit = 1;
            const auto one = allBytes(generateFunctionCode(functions, asGlyph));
            util::workThreadLimit = 6;
            const auto several = allBytes(generateFunctionCode(functions, asGlyph));
            util::workThreadLimit = saved;
            ASSERT_EQ(one.size(), functions.size());
            EXPECT_EQ(several, one);
            // And each is what the function generates on its own.
            for (std::size_t i = 0; i < functions.size(); i += 97) {
                Ref<CodeBlock> block = functions[i]->generateFunctionCode(asGlyph);
                Ref<OpenType::ByteBuffer> bytes = block && !block->isEmpty() ? block->encode() : nullptr;
                EXPECT_EQ(one[i], bytesOrMark(bytes, bool(block)));
            }
        }
}

}  // namespace
