#pragma once
// A small world for expression tests: a source text read from memory whose
// messages are captured, a scope with hand-made variables and functions, and
// a compact listing of generated code.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/CodeBlock.h"
#include "codegen/PushInstruction.h"
#include "instructions/InstructionTable.h"
#include "instructions/Instructions.h"
#include "lang/Expression.h"
#include "parser/ExpressionParser.h"
#include "parser/FunctionDeclaration.h"
#include "parser/Scope.h"
#include "parser/VariableDefinition.h"
#include "source/SourceFile.h"

namespace test {

class CapturingSource : public SourceFile {
public:
    explicit CapturingSource(const std::string& text)
        : SourceFile("t.orv", std::make_unique<std::istringstream>(text)) {}
    std::ostream& output() override { return messages; }
    std::ostringstream messages;
};

// A function whose call is the arguments' values, PUSH 99 and CALL, with the
// result, if any, left on the stack.
class TestFunction : public FunctionDeclaration {
public:
    TestFunction(const util::String& name, Type result, std::vector<Type> parameters)
        : FunctionDeclaration(nullptr, Position{}, name, result, toParameters(parameters)) {}

    void markUsed(bool byGlyph, int index) override {
        FunctionDeclaration::markUsed(byGlyph, index);
        ++marks;
    }
    void emitCall(CodeBlock& block, const std::vector<Ref<Expression>>& arguments) override {
        for (const Ref<Expression>& a : arguments) a->generate(block, true);
        block.pushConstant(99);
        block.append(makeRef<CALL>());
        block.stackEffect(static_cast<int>(arguments.size()) + 1, resultType() == Type::Void ? 0 : 1);
    }

    int marks = 0;

private:
    static std::vector<Parameter> toParameters(const std::vector<Type>& types) {
        std::vector<Parameter> parameters;
        for (Type t : types) parameters.push_back({t, {}});
        return parameters;
    }
};

// Lookups as the language defines them, over plain lists; no parent.
class TestScope : public Scope {
public:
    void print(std::ostream&) const override {}
    void declareFunction(const Ref<FunctionDeclaration>& f) override { prototypes.push_back(f); }
    void defineFunction(const Ref<FunctionDeclaration>& f) override { definitions.push_back(f); }
    void addVariable(const Ref<VariableDefinition>& v) override { variables.push_back(v); }
    void addStatement(const Ref<Statement>&) override {}
    Ref<VariableDefinition> findVariableHere(const util::String& name) const override {
        for (const Ref<VariableDefinition>& v : variables)
            if (v->name() == name) return v;
        return {};
    }
    Ref<VariableDefinition> findVariable(const util::String& name) const override {
        return findVariableHere(name);
    }
    Ref<FunctionDeclaration> findPrototype(const util::String& name,
                                           TypeList types) const override {
        return find(prototypes, name, types);
    }
    Ref<FunctionDeclaration> findFunctionDefinition(const util::String& name,
                                                    TypeList types) const override {
        return find(definitions, name, types);
    }
    void dropUnreferenced() override {}
    void assignStorage(int&) override {}

    // A non-constant variable gets the next storage index.
    Ref<VariableDefinition> variable(const char* name, Type type) {
        auto v = makeRef<VariableDefinition>(this, Position{}, name, type, Ref<Expression>(), false);
        v->assignStorage(storage);
        addVariable(v);
        return v;
    }
    Ref<VariableDefinition> constant(const char* name, Type type, const Ref<Expression>& value) {
        auto v = makeRef<VariableDefinition>(this, Position{}, name, type, value, true);
        addVariable(v);
        return v;
    }
    Ref<TestFunction> function(const char* name, Type result, std::vector<Type> parameters) {
        auto f = makeRef<TestFunction>(name, result, std::move(parameters));
        defineFunction(f);
        return f;
    }
    Ref<TestFunction> prototype(const char* name, Type result, std::vector<Type> parameters) {
        auto f = makeRef<TestFunction>(name, result, std::move(parameters));
        declareFunction(f);
        return f;
    }

    std::vector<Ref<VariableDefinition>> variables;
    std::vector<Ref<FunctionDeclaration>> prototypes;
    std::vector<Ref<FunctionDeclaration>> definitions;
    int storage = 0;

private:
    static Ref<FunctionDeclaration> find(const std::vector<Ref<FunctionDeclaration>>& list,
                                         const util::String& name, TypeList types) {
        for (const Ref<FunctionDeclaration>& f : list) {
            if (f->name() != name || f->parameters().size() != types.size()) continue;
            bool match = true;
            for (std::size_t i = 0; i < types.size(); ++i)
                if (types[i] != Type::Unknown && types[i] != f->parameters()[i].type) match = false;
            if (match) return f;
        }
        return {};
    }
};

inline std::string printed(const Ref<Expression>& e) {
    std::ostringstream out;
    printOperand(out, e);
    return out.str();
}

// The instructions one per word, a push as "PUSH" and its values; the empty
// pushes a block keeps for merging are left out.
inline std::string listing(const CodeBlock& block) {
    std::string text;
    for (const Ref<Instruction>& instruction : block.instructions()) {
        std::string item;
        if (Ref<PushInstruction> push = instruction.as<PushInstruction>()) {
            if (push->count() == 0) continue;
            item = "PUSH";
            for (const Ref<PushValue>& v : push->values()) item += " " + std::to_string(v->value());
        } else {
            const InstructionInfo* info = findInstruction(instruction->opcode());
            item = info ? info->mnemonic : "?";
        }
        if (!text.empty()) text += ", ";
        text += item;
    }
    return text;
}

// Parses expressions in one scope from source texts that stay alive as long
// as the world, so that later passes can still report at the nodes'
// positions. Messages of every text are gathered in one place.
class World {
public:
    Ref<Expression> parse(const std::string& text) {
        sources_.push_back(std::make_unique<CapturingSource>(text));
        return ExpressionParser(*sources_.back(), scope).parseExpression();
    }
    // Parses and type-checks, as a statement does with its expression.
    Type check(const std::string& text) {
        Ref<Expression> e = parse(text);
        return e ? e->checkType(scope) : Type::Unknown;
    }
    // Everything reported since the last call.
    std::string messages() {
        std::string text;
        for (const auto& source : sources_) {
            text += source->messages.str();
            source->messages.str("");
        }
        return text;
    }
    CapturingSource& source() { return *sources_.back(); }

    TestScope scope;

private:
    std::vector<std::unique_ptr<CapturingSource>> sources_;
};

}  // namespace test
