#include "parser/FunctionCode.h"

#include <algorithm>
#include <cstddef>
#include <utility>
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
            codes[i].generated = function->settleEarlyCode(asGlyph, codes[i].bytes, codes[i].stack);
            return;
        }
        Ref<CodeBlock> block = functions[i]->generateFunctionCode(asGlyph);
        if (!block) return;
        codes[i].generated = true;
        if (!block->isEmpty()) codes[i].bytes = block->encode(&codes[i].positions);
        codes[i].stack = block->stackNeed();
    });
    return codes;
}

void StackDepths::addFunction(const void* function, StackNeed need) { functions_[function].need = std::move(need); }

namespace {

constexpr std::uint64_t unbounded = 0xFFFFFFFF;

std::uint64_t deeper(std::uint64_t deepest, std::uint64_t under, std::uint64_t callee) {
    return std::max(deepest, std::min(under + callee, unbounded));
}

}  // namespace

// Depth first without recursion: a chain of ten thousand helpers, each
// calling the next, must not take the thread's stack.
std::uint64_t StackDepths::functionNeed(const void* root) {
    struct Frame {
        Body* function;
        std::size_t call;
    };
    auto entry = functions_.find(root);
    if (entry == functions_.end()) return 0;  // not the program's: no code of its own
    std::vector<Frame> open;
    auto enter = [&](Body& function) {
        function.state = Body::State::open;
        function.deepest = function.need.deepest;
        open.push_back({&function, 0});
    };
    if (entry->second.state == Body::State::fresh) enter(entry->second);
    while (!open.empty()) {
        Frame& frame = open.back();
        Body& function = *frame.function;
        if (frame.call == function.need.calls.size()) {
            function.state = Body::State::done;
            open.pop_back();
            continue;
        }
        const StackCall& call = function.need.calls[frame.call];
        auto callee = functions_.find(call.callee);
        if (callee == functions_.end()) {
            ++frame.call;
            continue;
        }
        if (callee->second.state == Body::State::open) {
            // A call back into a function still open: the depth grows with
            // every round the program makes.
            if (!recursive_) recursive_ = call.callee;
            function.deepest = unbounded;
            ++frame.call;
            continue;
        }
        if (callee->second.state == Body::State::fresh) {
            enter(callee->second);
            continue;
        }
        function.deepest = deeper(function.deepest, call.depth, callee->second.deepest);
        ++frame.call;
    }
    return entry->second.deepest;
}

void StackDepths::addProgram(const StackNeed& need) {
    std::uint64_t deepest = need.deepest;
    for (const StackCall& call : need.calls) deepest = deeper(deepest, call.depth, functionNeed(call.callee));
    deepest_ = static_cast<std::uint32_t>(std::max<std::uint64_t>(deepest_, deepest));
}
