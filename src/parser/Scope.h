#pragma once
// A level of names: the program's global scope or the scope of a function
// body or nested statement. A scope keeps its prototypes, function
// definitions and variables sorted by name (a new entry after those of equal
// name) and its statements in source order. Lookups "in the chain" go from
// this scope out through its parents to the global scope.
//
// Matching a call: a candidate matches when its name is equal, it has as many
// parameters as there are argument types, and each argument type is either
// Type::Unknown (an argument whose check failed: it matches anything) or
// identical to the parameter's type. The first match in name order wins.

#include <iosfwd>
#include <vector>

#include "lang/Type.h"
#include "util/Ref.h"
#include "util/String.h"

class FunctionDeclaration;
class Statement;
class VariableDefinition;

class Scope : public util::Object {
public:
    // The listing of the scope's declarations and statements.
    virtual void print(std::ostream& out) const = 0;
    // Registers a prototype, or reports that the same signature exists.
    virtual void declareFunction(const Ref<FunctionDeclaration>& prototype) = 0;
    // Registers a function definition or a built-in function, or reports a
    // conflict with an existing prototype or definition.
    virtual void defineFunction(const Ref<FunctionDeclaration>& function) = 0;
    // Adds a variable, or reports a duplicate in this scope or a void type.
    virtual void addVariable(const Ref<VariableDefinition>& variable) = 0;
    // Adds an executable statement (refused at the global level).
    virtual void addStatement(const Ref<Statement>& statement) = 0;

    // Empty when there is none.
    virtual Ref<VariableDefinition> findVariableHere(const util::String& name) const = 0;
    virtual Ref<VariableDefinition> findVariable(const util::String& name) const = 0;
    virtual Ref<FunctionDeclaration> findPrototype(const util::String& name,
                                                   const std::vector<Type>& argumentTypes) const = 0;
    virtual Ref<FunctionDeclaration> findFunctionDefinition(
        const util::String& name, const std::vector<Type>& argumentTypes) const = 0;

    // Warns about and removes unreferenced variables, then unreferenced
    // function definitions.
    virtual void dropUnreferenced() = 0;
    // Storage for the variables, then the function definitions' bodies, then
    // the statements.
    virtual void assignStorage(int& counter) = 0;
};
