#pragma once
// The bodies of glyph functions read on other threads while the rest of the
// program is read in order. Most of a program is glyph functions, and a
// body needs nothing but the names declared before it: so the reading in
// order only takes such a body's text and makes its function, and the
// threads parse the bodies as they come, each seeing only what was declared
// before it (Scope::DeclaredBefore), the functions of the bodies before it
// included, and make their code at once (EarlyCode.h).
//
// The threads read the program's declarations while the reading in order
// goes on, so nothing may change those while a thread reads: the functions
// taken wait outside the program's definitions, and before the reading in
// order declares anything, or parses anything that looks names up, it
// waits for the threads to finish what they were given and enters the
// waiting functions (Program::enterBodiesApart). A body that calls a
// function still waiting finds it among the bodies before its own: a helper
// is mostly defined just before the function that calls it.
//
// Reading apart must give what the reading in order gives. A body whose code
// cannot be made early (it has locals, calls what it could not find, or
// draws a message) is read
// again on the parsing thread, in source order, once the program is read,
// and keeps its tree as it would have. Where that reading draws a message
// or ends elsewhere than the body's text, the whole source must be read
// again in order, which the driver does.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "source/Token.h"
#include "util/Ref.h"

class Block;
class CallTargets;
class Function;
class LocalScope;
class Program;
class SourceFile;

class BodiesApart {
public:
    // The threads read in program; source is its source file.
    BodiesApart(Program& program, SourceFile& source);
    // Waits for the threads.
    ~BodiesApart();
    BodiesApart(const BodiesApart&) = delete;
    BodiesApart& operator=(const BodiesApart&) = delete;

    // Keeps a copy of the body's text, which starts at start, and gives it
    // to the threads; the function waits until entered. False, with nothing
    // kept, when no more bodies fit.
    bool add(const Ref<Function>& function, std::string_view text, const Position& start);
    bool empty() const { return count_ == 0; }
    // Every body added has been read, and its function handed back.
    bool settled() const { return settled_ == count_; }

    // Returns once the threads have read every body given so far; the
    // functions that waited, in source order, are the caller's to enter.
    std::vector<Ref<Function>> settle();
    // The functions waiting, in source order, handed over at once, while
    // the threads may still read their bodies: nothing the threads do
    // changes their names. settle then returns only those added after.
    std::vector<Ref<Function>> takeWaiting() {
        std::vector<Ref<Function>> taken;
        taken.swap(waiting_);
        return taken;
    }
    // After the last body: this thread reads along until every body is
    // read, and the threads end.
    void finish();
    // Once finished and the functions entered: the bodies to read in order
    // are read, on this thread. madeEarly counts the functions whose code
    // the threads made. False when such a reading drew a message, did not
    // end where its text did or failed: the whole source is to be read in
    // order. Lets the texts go.
    bool readRest(int& madeEarly);

private:
    enum class Outcome : unsigned char { early, inOrder };
    // The texts, one after the other in blocks; a block goes once every
    // body in it has been made into code, and no more text is added to it.
    struct TextBlock {
        std::unique_ptr<char[]> bytes;
        std::atomic<std::size_t> open{1};  // the bodies to come, and one while it is filled
    };
    // Each body lies in a line of memory of its own: the parsing thread
    // writes the next while a thread reads this one and writes its outcome.
    struct alignas(64) Body {
        Ref<Function> function;
        std::string_view text;
        Position start;
        TextBlock* block;
        // The bodies from this one on wait, as the function of this body
        // does, to be entered (those added since the last settle).
        std::size_t waitingFrom;
        Outcome outcome = Outcome::inOrder;
    };
    class Waiting;

    Body& body(std::size_t i) { return blocks_[i / bodiesPerBlock][i % bodiesPerBlock]; }
    void publish();
    // What each thread does.
    void work();
    // Takes published bodies to read, [first, last); false when none is left.
    bool claim(std::size_t& first, std::size_t& last);
    void read(std::size_t first, std::size_t last, SourceFile& reader, CallTargets& targets, Waiting& waiting);
    void wake(std::condition_variable& condition);
    // The parsing thread reads along until every published body is read.
    void readAlong();
    Ref<Block> parse(const Body& body, SourceFile& reader, const Ref<LocalScope>& scope, bool& withoutLocals);
    // Never throws: a failure leaves the body to the reading in order.
    Outcome readOne(const Body& body, SourceFile& reader, CallTargets& targets, Waiting& waiting);
    bool readInOrder(const Body& body);

    Program& program_;
    SourceFile& source_;

    // The bodies in blocks that never move, so that the threads read them
    // while more are added. Only the parsing thread adds; a thread reads a
    // body only once it is published.
    static constexpr std::size_t bodiesPerBlock = 1024;
    std::vector<std::unique_ptr<Body[]>> blocks_;
    std::size_t count_ = 0;
    std::size_t settled_ = 0;
    static void release(TextBlock& block);
    std::vector<std::unique_ptr<TextBlock>> texts_;  // never moves, as blocks_
    char* free_ = nullptr;
    std::size_t left_ = 0;
    // The functions added since the last settle.
    std::vector<Ref<Function>> waiting_;

    // Bodies are published, taken and counted as read without a lock; the
    // lock serves only a thread that waits, for work or for the end of it.
    std::size_t publishedHere_ = 0;  // the parsing thread's copy
    alignas(64) std::atomic<std::size_t> published_{0};
    std::atomic<bool> ending_{false};
    alignas(64) std::atomic<std::size_t> claimed_{0};
    alignas(64) std::atomic<std::size_t> completed_{0};
    alignas(64) std::atomic<unsigned> sleeping_{0};
    std::mutex mutex_;
    std::condition_variable work_;  // a body was published, or the end came
    std::condition_variable done_;  // every published body was read
    alignas(64) char end_ = 0;  // keeps what follows off the last line
    std::vector<std::thread> threads_;
    unsigned mostThreads_;
};
