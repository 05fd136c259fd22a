/*
 * Holds the declarations and statements of one scope and answers name lookups by walking from that
 * scope outwards through its parents. Declarations are checked against what the scope already has;
 * one that clashes is reported and invalidated, and stays out of the lists. Two per-thread values,
 * set for the lifetime of a DeclaredBefore, narrow the lookups: a position hides later entries of
 * the outermost scope, and a list of waiting functions is asked when no scope has a definition.
 * Once the lists are filled, the scope can be printed, rid of unreferenced entries and given
 * storage numbers.
 */
#include "parser/Scope.h"

#include <ostream>

#include "parser/Function.h"
#include "parser/Statement.h"
#include "parser/VariableDefinition.h"
#include "source/SourceFile.h"
#include "util/Spelling.h"

// A null parent marks the outermost scope: the walks outwards end there, and visible() applies the
// position limit only there.
Scope::Scope(SourceFile* source, Scope* parent) : source_(source), parent_(parent) {}

namespace {

// Null means no limit. The pointer is kept rather than a copy, so the Position must outlive the
// DeclaredBefore that set it. Being per thread, a limit set on one thread does not hide anything
// from lookups on another.
thread_local constinit const Position* declaredBefore = nullptr;
thread_local constinit Scope::FunctionsWaiting* functionsWaiting = nullptr;

}  // namespace

// The earlier values are saved and put back by the destructor, so these objects may nest but must
// end in reverse order and on the thread that made them. An inner one replaces both values: with a
// null waiting list it also hides the outer list.
Scope::DeclaredBefore::DeclaredBefore(const Position& position, FunctionsWaiting* waiting)
    : previous_(declaredBefore), previousWaiting_(functionsWaiting) {
    declaredBefore = &position;
    functionsWaiting = waiting;
}

Scope::DeclaredBefore::~DeclaredBefore() {
    declaredBefore = previous_;
    functionsWaiting = previousWaiting_;
}

// Only the global scope holds what was declared later: a local scope is
// read in order with its body.
bool Scope::visible(const Statement& entry) const {
    const Position* limit = declaredBefore;
    if (!limit || parent_) return true;
    const Position& at = entry.position();
    return at.isInternal() || at.line < limit->line || (at.line == limit->line && at.column < limit->column);
}

Scope::~Scope() = default;

namespace {

template <class T>
void printSection(std::ostream& out, const char* title, const NameList<T>& list) {
    if (list.empty()) return;
    out << title << '\n';
    list.forEach([&](const Ref<T>& entry) {
        printStatement(out, *entry);
        out << '\n';
    });
    out << '\n';
}

}  // namespace

void Scope::print(std::ostream& out) const {
    printSection(out, "// Variable definitions", variables_);
    printSection(out, "// Function declarations", prototypes_);
    definitions_.forEach([&](const Ref<FunctionDeclaration>& function) {
        printStatement(out, *function);
        out << '\n';
    });
    for (const Ref<Statement>& statement : statements_) {
        printStatement(out, *statement);
        out << '\n';
    }
}

namespace {

// A clash with an earlier declaration: the error at the later one, then a
// "(see" line at the earlier one.
template <class... Pieces>
void reportClash(SourceFile& source, const Statement& later, const Statement& earlier,
                 const Pieces&... pieces) {
    source.message(later.position(), false, pieces...);
    source.relatedPosition(earlier.position());
}

// "f(int a)", as messages show a function.
auto signatureOf(const FunctionDeclaration& function) {
    // The callable refers to the function instead of copying it, so it must be used while the
    // function lives; here it is consumed within the message call.
    return [&function](std::ostream& out) { function.printSignature(out); };
}

}  // namespace

// The result type plays no part in the match, which is why defineFunction compares it separately.
Ref<FunctionDeclaration> Scope::findSameSignature(const NameList<FunctionDeclaration>& list,
                                                  const FunctionDeclaration& function) {
    return list.find(function.name(),
                     [&](const FunctionDeclaration& other) { return other.hasParameterTypesOf(function); });
}

// A prototype is refused both when it repeats an earlier prototype and when the definition came
// first. The earlier entry stays as it was.
void Scope::declareFunction(const Ref<FunctionDeclaration>& prototype) {
    Ref<FunctionDeclaration> existing = findSameSignature(prototypes_, *prototype);
    if (!existing) existing = findSameSignature(definitions_, *prototype);
    if (existing) {
        reportClash(*source_, *prototype, *existing, "Error: function \"", signatureOf(*prototype),
                    "\" has already been defined.");
        prototype->invalidate();
        return;
    }
    prototypes_.insert(prototype);
}

// Both checks run, so one definition can get two messages: one for a result type unlike its
// prototype's, one for an earlier definition. A matching prototype stays in its list beside the
// definition.
void Scope::defineFunction(const Ref<FunctionDeclaration>& function) {
    if (Ref<FunctionDeclaration> prototype = findSameSignature(prototypes_, *function)) {
        if (prototype->resultType() != function->resultType()) {
            reportClash(*source_, *function, *prototype, "Error: function \"", signatureOf(*function),
                        "\" has already been declared with return type ", prototype->resultType(), ", not ",
                        function->resultType(), '.');
            function->invalidate();
        }
    }
    if (Ref<FunctionDeclaration> existing = findSameSignature(definitions_, *function)) {
        reportClash(*source_, *function, *existing, "Error: function \"", signatureOf(*function),
                    "\" has already been defined.");
        function->invalidate();
    }
    // This also keeps out a function that was already invalid when it arrived.
    if (function->isValid()) definitions_.insert(function);
    // The calls read after it hold the name's own record, so that looking
    // them up compares names by the record; for a name read from the source
    // this changes nothing.
    if (source_) source_->shareText(function->name());
}

// Does nothing for an ordinary scope; Program overrides it to make glyph code early.
void Scope::functionParsed(const Ref<Function>&, bool) {}

Ref<Function> Scope::defineWithBodyApart(SourceReader&, const Position&, const util::String&, Type, bool) {
    return {};
}

void Scope::addVariable(const Ref<VariableDefinition>& variable) {
    // Only this scope is searched, so a variable may share its name with one in an outer scope and
    // then hides it in findVariable.
    if (Ref<VariableDefinition> existing = findVariableHere(variable->name())) {
        reportClash(*source_, *variable, *existing, "Error: a variable named \"", variable->name(),
                    "\" has already been defined.");
        variable->invalidate();
    }
    if (variable->type() == Type::Void) {
        source_->message(variable->position(), false, "Error: no variable can have type \"void\".");
        variable->invalidate();
    }
    if (variable->isValid()) variables_.insert(variable);
}

void Scope::addStatement(const Ref<Statement>& statement) {
    // A glyph body holds a dozen statements or so: room for them at once
    // rather than a doubling for each few.
    if (statements_.empty()) statements_.reserve(16);
    statements_.push_back(statement);
}

Ref<VariableDefinition> Scope::findVariableHere(const util::String& name) const {
    return variables_.find(name, [](const VariableDefinition&) { return true; });
}

// Compares identity, not just the name: a variable refused as a duplicate gets false, because the
// entry under its name is the earlier one.
bool Scope::findsVariableHere(const VariableDefinition& variable) const {
    auto [first, end] = variables_.named(variable.name());
    return first != end && first->second.get() == &variable;
}

Ref<VariableDefinition> Scope::findVariable(const util::String& name) const {
    for (const Scope* scope = this; scope; scope = scope->parent_) {
        // Under a limit the outermost scope is searched with the visibility test, and the result
        // is final as there is no parent left. Inner scopes need no test.
        if (declaredBefore && !scope->parent_)
            return scope->variables_.find(name, [&](const VariableDefinition& v) { return scope->visible(v); });
        if (Ref<VariableDefinition> found = scope->findVariableHere(name)) return found;
    }
    return {};
}

Ref<FunctionDeclaration> Scope::findPrototype(const util::String& name,
                                              TypeList argumentTypes) const {
    for (const Scope* scope = this; scope; scope = scope->parent_) {
        // The test is part of the search, so a hidden overload does not stop a visible one further
        // on from being found.
        auto accepts = [&](const FunctionDeclaration& f) { return f.accepts(argumentTypes) && scope->visible(f); };
        if (Ref<FunctionDeclaration> found = scope->prototypes_.find(name, accepts)) return found;
    }
    return {};
}

Ref<FunctionDeclaration> Scope::findFunctionDefinition(const util::String& name,
                                                       TypeList argumentTypes) const {
    for (const Scope* scope = this; scope; scope = scope->parent_) {
        auto accepts = [&](const FunctionDeclaration& f) { return f.accepts(argumentTypes) && scope->visible(f); };
        if (Ref<FunctionDeclaration> found = scope->definitions_.find(name, accepts)) return found;
    }
    // Asked last, so a definition already entered in some scope wins over a waiting one.
    if (functionsWaiting) return functionsWaiting->find(name, argumentTypes);
    return {};
}

SymbolRef<VariableSymbol> Scope::lookUpVariable(const util::String& name) const { return findVariable(name); }

SymbolRef<FunctionSymbol> Scope::lookUpFunction(const util::String& name,
                                                TypeList argumentTypes) const {
    return findFunctionDefinition(name, argumentTypes);
}

SymbolRef<FunctionSymbol> Scope::lookUpPrototype(const util::String& name,
                                                 TypeList argumentTypes) const {
    return findPrototype(name, argumentTypes);
}

// Definitions from all scopes come before the prototypes. A prototype is left out when its own
// scope also defines the same signature, so that a function is not listed twice.
std::vector<SymbolRef<FunctionSymbol>> Scope::functionsNamed(const util::String& name) const {
    std::vector<SymbolRef<FunctionSymbol>> found;
    for (const Scope* scope = this; scope; scope = scope->parent_) {
        auto [begin, end] = scope->definitions_.named(name);
        for (auto it = begin; it != end; ++it)
            if (scope->visible(*it->second)) found.push_back(it->second);
    }
    for (const Scope* scope = this; scope; scope = scope->parent_) {
        auto [begin, end] = scope->prototypes_.named(name);
        for (auto it = begin; it != end; ++it)
            if (scope->visible(*it->second) && !findSameSignature(scope->definitions_, *it->second))
                found.push_back(it->second);
    }
    return found;
}

// Gives an empty name when nothing is near enough. A negative distance rules a candidate out, and
// a tie keeps the earlier find: with distances 2, 1 and 1 in turn, the second name is returned.
// Inner scopes are tried first, and definitions before prototypes.
util::String Scope::nearestFunctionName(const util::String& name) const {
    util::String nearest;
    int nearestDistance = -1;
    const Scope* in = nullptr;
    auto consider = [&](const Ref<FunctionDeclaration>& function) {
        if (!in->visible(*function)) return;
        int distance = util::typoDistance(name.view(), function->name().view());
        if (distance < 0 || (nearestDistance >= 0 && distance >= nearestDistance)) return;
        nearest = function->name();
        nearestDistance = distance;
    };
    for (const Scope* scope = this; scope; scope = scope->parent_) {
        in = scope;
        // The callback reads the current scope through the captured variable, which therefore has
        // to be set before each pair of walks.
        scope->definitions_.forEach(consider);
        scope->prototypes_.forEach(consider);
    }
    return nearest;
}

void Scope::dropUnreferenced() {
    variables_.removeIf([](VariableDefinition& variable) { return variable.dropUnreferenced(); });
    // The hook runs inside the test, while the function is still in the list, so an override can
    // still read it.
    definitions_.removeIf([this](FunctionDeclaration& function) {
        if (!function.dropUnreferenced()) return false;
        droppedFunction(function);
        return true;
    });
}

void Scope::droppedFunction(const FunctionDeclaration&) {}

// One counter runs by reference through variables, functions and statements in this order, each
// going on from where the one before left it; a different order could change the numbers given.
void Scope::assignStorage(int& counter) {
    variables_.forEach([&](const Ref<VariableDefinition>& variable) { variable->assignStorage(counter); });
    definitions_.forEach([&](const Ref<FunctionDeclaration>& function) { function->assignStorage(counter); });
    for (const Ref<Statement>& statement : statements_) statement->assignStorage(counter);
}
