#include "parser/FunctionCode.h"

#include <cstddef>
#include <vector>

#include "codegen/CodeBlock.h"
#include "parser/EarlyCode.h"
#include "parser/Function.h"
#include "parser/FunctionDeclaration.h"
#include "util/Parallel.h"

// Generating reads the nodes, the declarations they found and the flags, and
// counts only objects made for this one function: instructions, push values
// (the shared small constants are per thread) and markers. The block is
// released on the thread that made it.
std::vector<FunctionCode> generateFunctionCode(const std::vector<Ref<FunctionDeclaration>>& functions,
                                               bool asGlyph) {
    std::vector<FunctionCode> codes(functions.size());
    util::forEachInParallel(functions.size(), [&](std::size_t i) {
        // Code made early holds its bytes alone, so settling them here
        // touches nothing another function holds.
        auto* function = dynamic_cast<Function*>(functions[i].get());
        if (function && function->earlyCode()) {
            codes[i].generated = function->settleEarlyCode(asGlyph, codes[i].bytes);
            return;
        }
        Ref<CodeBlock> block = functions[i]->generateFunctionCode(asGlyph);
        if (!block) return;
        codes[i].generated = true;
        if (!block->isEmpty()) codes[i].bytes = block->encode();
    });
    return codes;
}
