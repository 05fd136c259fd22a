#include "parser/BodiesApart.h"

#include <algorithm>
#include <cstring>
#include <istream>

#include "parser/Function.h"
#include "parser/LinkChecks.h"
#include "parser/LocalScope.h"
#include "parser/Program.h"
#include "parser/StatementParser.h"
#include "parser/VariableDefinition.h"
#include "source/SourceFile.h"
#include "source/TooManyErrorsException.h"
#include "util/Counting.h"
#include "util/Parallel.h"

namespace {

constexpr std::size_t textBlockSize = 1 << 20;

}  // namespace

void BodiesApart::add(const Ref<Function>& function, std::string_view text, const Position& start) {
    if (text.size() > left_) {
        const std::size_t size = std::max(textBlockSize, text.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        free_ = blocks_.back().get();
        left_ = size;
    }
    std::memcpy(free_, text.data(), text.size());
    bodies_.push_back({function, std::string_view(free_, text.size()), start});
    free_ += text.size();
    left_ -= text.size();
}

bool BodiesApart::read(Program& program, SourceFile& source, int& madeEarly) {
    std::vector<Outcome> outcomes(bodies_.size(), Outcome::failed);
    {
        // The threads share the program's declarations, the records of
        // their names and the built-ins.
        util::SharedCounting shared;
        util::forEachRunInParallel(bodies_.size(), [&](std::size_t begin, std::size_t end) {
            auto reader = makeRef<QuietSourceFile>(source.fileName(), std::unique_ptr<std::istream>());
            CallTargets ownTargets;
            for (std::size_t i = begin; i < end; ++i) outcomes[i] = readOne(bodies_[i], program, *reader, ownTargets);
        });
    }
    bool clean = std::find(outcomes.begin(), outcomes.end(), Outcome::failed) == outcomes.end();
    for (std::size_t i = 0; clean && i < bodies_.size(); ++i)
        if (outcomes[i] == Outcome::inOrder) clean = readInOrder(bodies_[i], program, source);
    madeEarly = static_cast<int>(std::count(outcomes.begin(), outcomes.end(), Outcome::early));
    std::vector<Body>().swap(bodies_);
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    free_ = nullptr;
    left_ = 0;
    return clean;
}

BodiesApart::Outcome BodiesApart::readOne(const Body& body, Program& program, SourceFile& reader,
                                          CallTargets& targets) {
    Function& function = *body.function;
    const int errors = reader.errorCount();
    const int warnings = reader.warningCount();
    try {
        reader.readFrom(body.text, body.start);
        Scope::DeclaredBefore visible(function.position());
        const std::uint64_t variablesBefore = VariableDefinition::madeSoFar();
        Ref<Block> block;
        {
            StatementParser parser(reader);
            block = parser.parseBlock(program, makeRef<LocalScope>(program, reader));
        }
        if (!block || !reader.atEnd() || reader.errorCount() != errors || reader.warningCount() != warnings)
            return Outcome::failed;
        if (VariableDefinition::madeSoFar() != variablesBefore) return Outcome::inOrder;
        function.setBody(block);
        block.reset();
        const bool made = function.makeEarlyCode(targets);
        if (reader.errorCount() != errors || reader.warningCount() != warnings) return Outcome::failed;
        if (made) return Outcome::early;
        function.setBody({});
        return Outcome::inOrder;
    } catch (const TooManyErrorsException&) {
        return Outcome::failed;
    }
}

// As the reading in order does it, with the tree kept where the code cannot
// be made early.
bool BodiesApart::readInOrder(const Body& body, Program& program, SourceFile& source) {
    const Ref<Function>& function = body.function;
    const int errors = source.errorCount();
    const int warnings = source.warningCount();
    source.readFrom(body.text, body.start);
    Scope::DeclaredBefore visible(function->position());
    const std::uint64_t variablesBefore = VariableDefinition::madeSoFar();
    Ref<Block> block = StatementParser(source).parseBlock(program, makeRef<LocalScope>(program));
    if (!block || !source.atEnd() || source.errorCount() != errors || source.warningCount() != warnings)
        return false;
    function->setBody(block);
    program.functionParsed(function, VariableDefinition::madeSoFar() == variablesBefore);
    return true;
}
