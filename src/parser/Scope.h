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

#include "lang/Symbols.h"
#include "lang/Type.h"
#include "parser/NameList.h"
#include "source/Token.h"
#include "util/Ref.h"
#include "util/String.h"

class Function;
class FunctionDeclaration;
class SourceFile;
class SourceReader;
class Statement;
class VariableDefinition;

class Scope : public util::Object, public NameScope {
public:
    // Messages go to source; parent is the enclosing scope (none for the
    // global scope).
    explicit Scope(SourceFile* source = nullptr, Scope* parent = nullptr);
    ~Scope() override;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // The listing of the scope's declarations and statements.
    virtual void print(std::ostream& out) const;
    // Registers a prototype, or reports that the same signature exists.
    virtual void declareFunction(const Ref<FunctionDeclaration>& prototype);
    // Registers a function definition or a built-in function, or reports a
    // conflict with an existing prototype or definition.
    virtual void defineFunction(const Ref<FunctionDeclaration>& function);
    // A function definition has been parsed and defined here; withoutLocals
    // when it has neither parameters nor variables.
    virtual void functionParsed(const Ref<Function>& function, bool withoutLocals);
    // A parameterless definition about to read its body from reader: a
    // scope that reads such bodies apart takes the body's text and returns
    // the function, defined, with its body to come; empty when the body is
    // to be read now, as always here.
    virtual Ref<Function> defineWithBodyApart(SourceReader& reader, const Position& position,
                                              const util::String& name, Type type, bool isInline);
    // Adds a variable, or reports a duplicate in this scope or a void type.
    virtual void addVariable(const Ref<VariableDefinition>& variable);
    // Adds an executable statement (refused at the global level).
    virtual void addStatement(const Ref<Statement>& statement);

    // Empty when there is none.
    virtual Ref<VariableDefinition> findVariableHere(const util::String& name) const;
    // Whether findVariableHere(variable.name()) is this variable; it takes no
    // count, so that code generated on several threads may ask.
    bool findsVariableHere(const VariableDefinition& variable) const;
    virtual Ref<VariableDefinition> findVariable(const util::String& name) const;
    virtual Ref<FunctionDeclaration> findPrototype(const util::String& name,
                                                   TypeList argumentTypes) const;
    virtual Ref<FunctionDeclaration> findFunctionDefinition(const util::String& name,
                                                            TypeList argumentTypes) const;

    // The lookups of the expressions parsed in the scope: the three above.
    SymbolRef<VariableSymbol> lookUpVariable(const util::String& name) const override;
    SymbolRef<FunctionSymbol> lookUpFunction(const util::String& name,
                                             TypeList argumentTypes) const override;
    SymbolRef<FunctionSymbol> lookUpPrototype(const util::String& name,
                                              TypeList argumentTypes) const override;
    std::vector<SymbolRef<FunctionSymbol>> functionsNamed(const util::String& name) const override;
    util::String nearestFunctionName(const util::String& name) const override;

    // Warns about and removes unreferenced variables, then unreferenced
    // function definitions.
    virtual void dropUnreferenced();
    // Right after the warning that drops function.
    virtual void droppedFunction(const FunctionDeclaration& function);
    // Storage for the variables, then the function definitions' bodies, then
    // the statements.
    virtual void assignStorage(int& counter);

    // While one lives, the lookups of this thread see only the globals
    // declared before position, and the built-ins: a body read apart, after
    // the rest of the program, finds what it would have found in its place.
    // The functions defined before such a body that wait to be entered
    // (parser/BodiesApart.h): where waiting is given, a lookup that finds no
    // definition asks it, as the body in its place would find them among
    // the definitions.
    class FunctionsWaiting {
    public:
        virtual Ref<FunctionDeclaration> find(const util::String& name, TypeList argumentTypes) = 0;

    protected:
        ~FunctionsWaiting() = default;
    };
    class DeclaredBefore {
    public:
        explicit DeclaredBefore(const Position& position, FunctionsWaiting* waiting = nullptr);
        ~DeclaredBefore();
        DeclaredBefore(const DeclaredBefore&) = delete;
        DeclaredBefore& operator=(const DeclaredBefore&) = delete;

    private:
        const Position* previous_;
        FunctionsWaiting* previousWaiting_;
    };

    SourceFile* source() const { return source_; }
    Scope* parent() const { return parent_; }
    const NameList<FunctionDeclaration>& prototypes() const { return prototypes_; }
    const NameList<FunctionDeclaration>& functionDefinitions() const { return definitions_; }
    const NameList<VariableDefinition>& variables() const { return variables_; }
    const std::vector<Ref<Statement>>& statements() const { return statements_; }

protected:
    // Whether a lookup from this thread may find entry of this scope.
    bool visible(const Statement& entry) const;
    // Declarations whose parameter types are those of function, one by one.
    static Ref<FunctionDeclaration> findSameSignature(const NameList<FunctionDeclaration>& list,
                                                      const FunctionDeclaration& function);

    NameList<FunctionDeclaration> prototypes_;
    NameList<FunctionDeclaration> definitions_;
    NameList<VariableDefinition> variables_;
    std::vector<Ref<Statement>> statements_;

private:
    SourceFile* source_;  // not owned
    Scope* parent_;       // not owned: the parent owns this scope through its statements
};
