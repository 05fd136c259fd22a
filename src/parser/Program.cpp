#include "parser/Program.h"

#include <ostream>
#include <vector>

#include "codegen/BuiltinFunctions.h"
#include "lang/ConstantExpression.h"
#include "parser/Function.h"
#include "parser/StatementParser.h"
#include "parser/VariableDefinition.h"
#include "source/SourceFile.h"

Program::Program(SourceFile& source) : Scope(&source) {}

// Calls found in bodies hold the functions they call, so recursion makes
// cycles, and a long chain of calls would be destroyed one function inside
// the other; without the bodies every function goes on its own.
Program::~Program() {
    definitions_.forEach([](const Ref<FunctionDeclaration>& declaration) {
        if (Ref<Function> function = declaration.as<Function>()) function->releaseBody();
    });
}

void Program::addStatement(const Ref<Statement>& statement) {
    std::ostream& out = source()->startMessageAtNextToken(false);
    out << "Error: executable statement found outside function body. Maybe you put in too many \"}\"s or "
           "assign a value to a non-constant global variable?";
    SourceReader::endMessage(out);
    statement->invalidate();
}

void Program::addVariable(const Ref<VariableDefinition>& variable) {
    Scope::addVariable(variable);
    if (variable->isValid()) variable->checkConstantInitialValue();
}

void Program::registerBuiltins() {
    for (const Ref<FunctionDeclaration>& builtin : createBuiltinFunctions(this, source()->internalPosition()))
        defineFunction(builtin);
}

void Program::parse() {
    registerBuiltins();
    SourceFile& reader = *source();
    StatementParser parser(reader);
    while (!reader.atEnd()) {
        if (parser.parseDeclaration(*this).parsed) continue;
        util::String token = reader.nextToken();
        std::ostream& out = reader.startMessageAtNextToken(false);
        out << "Syntax error: statement expected instead of \"" << token << "\".";
        SourceReader::endMessage(out);
    }
}

void Program::defineControlValueLabel(const util::String& name, std::uint32_t index, const Position& position) {
    auto value = makeRef<ConstantExpression>(this, position, Type::UInt, static_cast<std::int32_t>(index));
    addVariable(makeRef<VariableDefinition>(this, position, name, Type::UInt, value, true));
}

Ref<FunctionDeclaration> Program::findParameterless(const util::String& name) const {
    return findFunctionDefinition(name, std::vector<Type>());
}
