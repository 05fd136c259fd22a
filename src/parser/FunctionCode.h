#pragma once
// The code of every function of a program, generated and encoded on several
// threads where the machine has them. Once storage and function numbers are
// assigned, each function's code depends on nothing another one changes, so
// the bytes are those of one thread, function after function.

#include <vector>

#include "OpenType/ByteBuffer.h"
#include "util/Ref.h"

class FunctionDeclaration;

struct FunctionCode {
    // generateFunctionCode made a block (the function belongs in the font
    // program, or to a glyph, as asked).
    bool generated = false;
    // The encoded block; empty when the block holds no code.
    Ref<OpenType::ByteBuffer> bytes;
};

// One result per function, in the order given.
std::vector<FunctionCode> generateFunctionCode(const std::vector<Ref<FunctionDeclaration>>& functions,
                                               bool asGlyph);
