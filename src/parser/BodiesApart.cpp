#include "parser/BodiesApart.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <unordered_map>

#include "parser/Function.h"
#include "parser/LinkChecks.h"
#include "parser/LocalScope.h"
#include "parser/Program.h"
#include "parser/StatementParser.h"
#include "parser/VariableDefinition.h"
#include "source/SourceFile.h"
#include "util/Counting.h"
#include "util/Parallel.h"
#include "util/Pool.h"

namespace {

// Small enough that a block goes soon after its bodies are read.
constexpr std::size_t textBlockSize = 1 << 18;
// The lists of blocks are never moved, so they never grow past this (64
// million bodies); a program with more is read again in order.
constexpr std::size_t mostBodyBlocks = 1 << 16;
// Bodies published at once, and taken by a thread at once: few enough to
// keep every thread busy, enough that handing them out costs little.
constexpr std::size_t publishedAtOnce = 32;
constexpr std::size_t takenAtOnce = 4;
// How long a thread without work looks for more before it sleeps.
constexpr int spinsBeforeSleeping = 200;
// A thread more for each this many bodies published, up to the limit.
constexpr std::size_t bodiesPerThread = 16;

void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

// What one reader finds among the functions that wait before the body it
// reads. The bodies come to each reader in source order, so each name is
// filed once, the first of a name kept as a lookup in place finds it.
class BodiesApart::Waiting final : public Scope::FunctionsWaiting {
public:
    explicit Waiting(BodiesApart& apart) : apart_(apart) {}
    void reading(std::size_t index) { reading_ = index; }

    Ref<FunctionDeclaration> find(const util::String& name, TypeList argumentTypes) override {
        // Only functions without parameters are read apart.
        if (argumentTypes.size() != 0) return {};
        const std::size_t from = apart_.body(reading_).waitingFrom;
        if (from != from_ || reading_ < filed_) {
            names_.clear();
            from_ = filed_ = from;
        }
        for (; filed_ < reading_; ++filed_) names_.try_emplace(apart_.body(filed_).function->name().view(), filed_);
        const auto found = names_.find(name.view());
        if (found == names_.end()) return {};
        return apart_.body(found->second).function;
    }

private:
    BodiesApart& apart_;
    std::size_t reading_ = 0;
    std::size_t from_ = 0;
    std::size_t filed_ = 0;
    std::unordered_map<std::string_view, std::size_t> names_;
};

BodiesApart::BodiesApart(Program& program, SourceFile& source)
    : program_(program), source_(source), mostThreads_(util::workThreads()) {
    blocks_.reserve(mostBodyBlocks);
    texts_.reserve(mostBodyBlocks);
    threads_.reserve(mostThreads_);
}

BodiesApart::~BodiesApart() {
    // Left by an exception: what is not taken yet is not read.
    published_ = claimed_.load();
    publishedHere_ = count_;
    ending_ = true;
    wake(work_);
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool BodiesApart::add(const Ref<Function>& function, std::string_view text, const Position& start) {
    if (count_ == mostBodyBlocks * bodiesPerBlock) return false;
    if (text.size() > left_) {
        if (texts_.size() == mostBodyBlocks) return false;
        if (!texts_.empty()) release(*texts_.back());
        const std::size_t size = std::max(textBlockSize, text.size());
        texts_.push_back(std::make_unique<TextBlock>());
        texts_.back()->bytes = std::make_unique_for_overwrite<char[]>(size);
        free_ = texts_.back()->bytes.get();
        left_ = size;
    }
    texts_.back()->open.fetch_add(1);
    std::memcpy(free_, text.data(), text.size());
    if (count_ % bodiesPerBlock == 0) {
        blocks_.push_back(std::make_unique<Body[]>(bodiesPerBlock));
    }
    Body& added = body(count_);
    added.function = function;
    added.text = std::string_view(free_, text.size());
    added.start = start;
    added.block = texts_.back().get();
    added.waitingFrom = settled_;
    ++count_;
    free_ += text.size();
    left_ -= text.size();
    waiting_.push_back(function);
    if (count_ - publishedHere_ >= publishedAtOnce) publish();
    return true;
}

void BodiesApart::publish() {
    if (publishedHere_ == count_) return;
    publishedHere_ = count_;
    published_ = count_;
    if (sleeping_ != 0) wake(work_);
    // A thread the system refuses leaves the bodies to those started and to
    // the parsing thread, which reads along.
    while (threads_.size() + 1 < mostThreads_ && threads_.size() * bodiesPerThread < count_) {
        std::thread started = util::startThread([this] {
            util::pool::adoptSpare();
            try {
                work();
            } catch (...) {  // only its reader can fail to be made, before it takes a body
            }
            util::pool::donate();
        });
        if (!started.joinable()) {
            mostThreads_ = static_cast<unsigned>(threads_.size()) + 1;
            return;
        }
        threads_.push_back(std::move(started));
    }
}

// A waiter tests its condition under the lock, so that taking the lock
// here, after the change it waits for, makes sure it sees the change or
// hears of it.
void BodiesApart::wake(std::condition_variable& condition) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    condition.notify_one();
}

void BodiesApart::release(TextBlock& block) {
    if (block.open.fetch_sub(1) == 1) block.bytes.reset();
}

bool BodiesApart::claim(std::size_t& first, std::size_t& last) {
    std::size_t taken = claimed_.load();
    for (;;) {
        const std::size_t available = published_.load();
        if (taken >= available) return false;
        const std::size_t end = std::min(available, taken + takenAtOnce);
        if (claimed_.compare_exchange_weak(taken, end)) {
            first = taken;
            last = end;
            // The next sleeping thread takes what is left.
            if (end < available && sleeping_ != 0) wake(work_);
            return true;
        }
    }
}

void BodiesApart::read(std::size_t first, std::size_t last, SourceFile& reader, CallTargets& targets,
                       Waiting& waiting) {
    for (std::size_t i = first; i < last; ++i) {
        Body& read = body(i);
        waiting.reading(i);
        read.outcome = readOne(read, reader, targets, waiting);
        // The text of a body read again in order stays.
        if (read.outcome == Outcome::early) release(*read.block);
    }
    if (completed_.fetch_add(last - first) + (last - first) == published_.load()) {
        { std::lock_guard<std::mutex> lock(mutex_); }
        done_.notify_all();
    }
}

void BodiesApart::work() {
    // Nothing this thread did not make is counted while it reads (Counting.h);
    // what it made and holds goes before that ends.
    util::SharedCounting counting;
    auto reader = makeRef<QuietSourceFile>(source_.fileName(), std::unique_ptr<std::istream>());
    CallTargets targets;
    Waiting waiting(*this);
    for (;;) {
        std::size_t first, last;
        if (claim(first, last)) {
            read(first, last, *reader, targets, waiting);
            continue;
        }
        if (ending_) return;
        // More bodies come every few microseconds while the source is read:
        // waiting a little for them costs less than sleeping.
        bool more = false;
        for (int spin = 0; spin < spinsBeforeSleeping && !more; ++spin) {
            pauseBriefly();
            more = claimed_.load(std::memory_order_relaxed) < published_.load(std::memory_order_relaxed) || ending_;
        }
        if (more) continue;
        std::unique_lock<std::mutex> lock(mutex_);
        ++sleeping_;
        work_.wait(lock, [&] { return claimed_.load() < published_.load() || ending_; });
        --sleeping_;
    }
}

void BodiesApart::readAlong() {
    std::size_t first, last;
    if (claim(first, last)) {
        util::SharedCounting counting;
        auto reader = makeRef<QuietSourceFile>(source_.fileName(), std::unique_ptr<std::istream>());
        CallTargets targets;
        Waiting waiting(*this);
        do read(first, last, *reader, targets, waiting);
        while (claim(first, last));
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return completed_.load() == published_.load(); });
}

std::vector<Ref<Function>> BodiesApart::settle() {
    publish();
    readAlong();
    settled_ = count_;
    std::vector<Ref<Function>> entered;
    entered.swap(waiting_);
    return entered;
}

void BodiesApart::finish() {
    publish();
    readAlong();
    ending_ = true;
    { std::lock_guard<std::mutex> lock(mutex_); }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

bool BodiesApart::readRest(int& madeEarly) {
    madeEarly = 0;
    bool clean = true;
    for (std::size_t i = 0; i < count_; ++i)
        if (body(i).outcome == Outcome::early) ++madeEarly;
    for (std::size_t i = 0; clean && i < count_; ++i)
        if (body(i).outcome == Outcome::inOrder) clean = readInOrder(body(i));
    std::vector<std::unique_ptr<Body[]>>().swap(blocks_);
    std::vector<std::unique_ptr<TextBlock>>().swap(texts_);
    free_ = nullptr;
    left_ = 0;
    count_ = 0;
    return clean;
}

// Parses the body's text with reader into a block of scope, as in its place:
// empty where that draws a message or does not end where the text does.
// withoutLocals tells whether it made no variable.
Ref<Block> BodiesApart::parse(const Body& body, SourceFile& reader, const Ref<LocalScope>& scope,
                              bool& withoutLocals) {
    const int errors = reader.errorCount();
    const int warnings = reader.warningCount();
    reader.readFrom(body.text, body.start);
    const std::uint64_t variablesBefore = VariableDefinition::madeSoFar();
    Ref<Block> block = StatementParser(reader).parseBlock(program_, scope);
    withoutLocals = VariableDefinition::madeSoFar() == variablesBefore;
    if (!block || !reader.atEnd() || reader.errorCount() != errors || reader.warningCount() != warnings) return {};
    return block;
}

// A body that draws a message may only miss a function still waiting, which
// its reading in order finds: whether the message stands is for that
// reading to say.
BodiesApart::Outcome BodiesApart::readOne(const Body& body, SourceFile& reader, CallTargets& targets,
                                          Waiting& waiting) {
    Function& function = *body.function;
    try {
        Scope::DeclaredBefore visible(function.position(), &waiting);
        bool withoutLocals = false;
        Ref<Block> block = parse(body, reader, makeRef<LocalScope>(program_, reader), withoutLocals);
        if (!block || !withoutLocals) return Outcome::inOrder;
        const int errors = reader.errorCount();
        const int warnings = reader.warningCount();
        function.setBody(block);
        block.reset();
        const bool made = function.makeEarlyCode(targets);
        // The tree goes while this thread still reads (Counting.h).
        function.setBody({});
        if (!made || reader.errorCount() != errors || reader.warningCount() != warnings) {
            function.releaseBody();
            return Outcome::inOrder;
        }
        return Outcome::early;
    } catch (...) {
        // The error limit, or any other failure: what it made goes on this
        // thread, and the reading in order meets the failure in its place.
        function.releaseBody();
        return Outcome::inOrder;
    }
}

// As the reading in order does it, with the tree kept where the code cannot
// be made early.
bool BodiesApart::readInOrder(const Body& body) {
    const Ref<Function>& function = body.function;
    try {
        Scope::DeclaredBefore visible(function->position());
        bool withoutLocals = false;
        Ref<Block> block = parse(body, source_, makeRef<LocalScope>(program_), withoutLocals);
        if (!block) return false;
        function->setBody(block);
        program_.functionParsed(function, withoutLocals);
        return true;
    } catch (...) {
        // Only the reading of the whole source in order fails where it
        // would have.
        function->releaseBody();
        return false;
    }
}
