#include "studio/server/Studio.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "OpenType/Exception.h"
#include "preview/GlyphLookup.h"
#include "studio/server/PageFiles.h"
#include "studio/server/Views.h"
#include "util/OverflowException.h"

namespace studio {

bool sameToken(const std::string& given, const std::string& token) {
    // Equal lengths are settled first, because the loop below indexes given by the length of
    // token.
    if (given.size() != token.size()) return false;
    unsigned char difference = 0;
    // Differences are gathered rather than returned at the first one, so the loop runs its full
    // length whatever matches. 'a' against 'b' gives 0x61 ^ 0x62 = 3, and a bit once set in
    // difference stays set.
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

namespace {

// The largest size the page shows, and how much one request may ask for.
constexpr std::int32_t largestSize = 200;
// A bitmaps request at both limits asks for 64 * 40 = 2560 pictures, all drawn while work_ is
// held. The refusal messages in routes() spell these numbers out, as they do the largest size, so
// they have to change together.
constexpr std::size_t mostGlyphs = 64;
constexpr std::size_t mostSizes = 40;
constexpr std::size_t mostHeaders = 64;

// Eight words of 32 bits give 64 hex digits, which need no escaping in the printed address, the
// query or the cookie.
std::string randomToken() {
    std::random_device device;
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t word = device();
        for (int shift = 0; shift < 32; shift += 8) {
            // The lowest byte of the word goes first, with its high digit ahead of its low one:
            // 0x12345678 is written as 78563412.
            token += hex[(word >> (shift + 4)) & 15];
            token += hex[(word >> shift) & 15];
        }
    }
    return token;
}

// A file as the watcher last saw it.
struct FileMark {
    // A file that stat cannot reach keeps these defaults, so two failed looks compare equal. A
    // file that vanishes therefore counts as one change, and its return as another, instead of one
    // at each poll.
    bool exists = false;
    std::int64_t seconds = 0, nanoseconds = 0, size = 0;
    // An editor that saves by renaming a new file over the old one changes the inode, even where
    // size and time happen to agree.
    std::uint64_t inode = 0;
    friend bool operator==(const FileMark&, const FileMark&) = default;
};

FileMark markOf(const std::string& name) {
    struct stat info;
    FileMark mark;
    if (::stat(name.c_str(), &info) != 0) return mark;
    mark.exists = true;
    mark.seconds = info.st_mtim.tv_sec;
    mark.nanoseconds = info.st_mtim.tv_nsec;
    mark.size = info.st_size;
    mark.inode = info.st_ino;
    return mark;
}

std::optional<std::int32_t> parseNumber(const std::string& text, std::int32_t low, std::int32_t high) {
    // Six digits at most keep value at 999999 or below, so the sum cannot overflow before the
    // range is checked. Empty text is refused here; signs and spaces fail in the loop. "0012"
    // passes as 12.
    if (text.empty() || text.size() > 6) return std::nullopt;
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

// A request that cannot be answered, with its status and the message.
struct Refusal {
    // Thrown by the request helpers and turned into a response by guarded(). It does not derive
    // from std::exception, so it needs its own catch clause there.
    int status;
    std::string message;
};

void answer(httplib::Response& res, int status, const std::string& json) {
    res.status = status;
    // The same address gives another document after the next compile, so a browser must not keep
    // an old one.
    res.set_header("Cache-Control", "no-store");
    // With the charset named, the library leaves the document uncompressed:
    // brotli, which browsers ask for, took 80 ms for the state's 160 kB,
    // where the loopback carries it as it is in a millisecond.
    res.set_content(json, "application/json; charset=utf-8");
}

void refuse(httplib::Response& res, const Refusal& refusal) {
    // The message can come from an exception's text, so it is escaped before it goes between the
    // braces.
    answer(res, refusal.status, "{\"error\": " + jsonString(refusal.message) + "}");
}

// The handlers and both threads hold a pointer to this object. run() joins the threads before it
// returns from serving, and the object has to stay in place until then.
class Studio {
public:
    Studio(const StudioOptions& options, std::unique_ptr<ProgramCompiler> compiler,
           std::unique_ptr<GlyphRenderer> renderer, std::string orvane)
        : options_(options), compiler_(std::move(compiler)), renderer_(std::move(renderer)),
          orvane_(std::move(orvane)), token_(randomToken()) {}

    int run();

private:
    void recompile();
    void watch();
    void waitForSignal();
    void stop();
    void routes();
    bool allowed(const httplib::Request& req, httplib::Response& res);

    std::uint16_t glyphOf(const std::string& argument);
    hinting::HintOptions hintOptionsOf(const httplib::Request& req);
    std::string renderOf(const httplib::Request& req);
    const std::vector<ListingLine>& listingOf(std::uint16_t glyph);
    void guarded(httplib::Response& res, const std::function<void()>& work);

    StudioOptions options_;
    std::unique_ptr<ProgramCompiler> compiler_;
    std::unique_ptr<GlyphRenderer> renderer_;
    std::string orvane_;
    std::string token_;
    std::string cookie_;
    httplib::Server server_;

    // Everything below that holds a font, and the fonts' use, under work_:
    // their counts are not atomic.
    std::mutex work_;
    // shown_ is the last compile that succeeded and latest_ the last one of any outcome. The three
    // members after them are derived from shown_ and are replaced or cleared together with it.
    CompiledProgram shown_;
    CompiledProgram latest_;
    std::map<std::uint32_t, std::uint16_t> characters_;
    std::unique_ptr<preview::GlyphLookup> lookup_;
    // Filled on demand by listingOf(), by glyph index.
    std::map<std::uint16_t, std::vector<ListingLine>> listings_;

    // One compile or write at a time.
    std::mutex compiling_;

    // The compiles published to the pages, and the end.
    std::mutex events_;
    std::condition_variable changed_;
    // Goes up by one with each published compile, failed ones included, so a page also learns of
    // new error messages.
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    pthread_t signalThread_{};
};

void Studio::recompile() {
    // Held through the compile and the write after it, so /api/write cannot use compiler_ at the
    // same time. work_ is taken just for the exchange below, which lets pages draw the old font
    // while the compile runs.
    std::lock_guard compiling(compiling_);
    CompiledProgram result = compiler_->compile();
    // The font the program reads is watched too, whether or not the
    // compile came to read it.
    const std::string input = inputNameOf(result.sourceText);
    if (!input.empty()) result.inputs.push_back(input);
    // Kept aside because result is moved from below, and because the write at the end needs it
    // after work_ has been released.
    const bool succeeded = result.succeeded;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(work_);
        // Replaced on failure too, so the page gets the new messages and source while shown_ keeps
        // the last good pictures.
        latest_ = std::move(result);
        if (succeeded) {
            shown_ = latest_;
            characters_ = characterMap(*shown_.font);
            lookup_ = std::make_unique<preview::GlyphLookup>(*shown_.font);
            // The cached listings go by glyph indices of the font just replaced.
            listings_.clear();
        }
        // Taken while work_ is still held. /api/state reads under both locks, so it cannot pair
        // the new generation with the old font.
        std::lock_guard events(events_);
        generation = ++generation_;
    }
    // Notified after both inner locks are released, so the woken streams do not run straight into
    // them.
    changed_.notify_all();
    if (succeeded && options_.write) {
        std::string output;
        compiler_->write(output);
        std::cout << output << std::flush;
    }
    (void)generation;
}

// Compares the files' marks about every 20 ms. The list comes from the latest compile, so it
// follows the program as its inputs come and go.
void Studio::watch() {
    std::vector<std::pair<std::string, FileMark>> marks;
    auto inputs = [this] {
        std::lock_guard lock(work_);
        return latest_.inputs;
    };
    for (const std::string& name : inputs()) marks.emplace_back(name, markOf(name));
    std::unique_lock lock(events_);
    while (!stopping_) {
        // Serves as a sleep that stop() can cut short. Waking early for another reason merely
        // brings the next look forward.
        changed_.wait_for(lock, std::chrono::milliseconds(20));
        if (stopping_) break;
        // The lock is given up for the file checks and the compile: recompile() locks events_
        // itself, and a std::mutex cannot be locked twice by one thread.
        lock.unlock();
        bool changed = false;
        for (auto& [name, mark] : marks) {
            const FileMark now = markOf(name);
            if (!(now == mark)) changed = true;
        }
        if (changed) {
            // Marked before the compile reads them, so that a save while it
            // compiles brings another compile.
            std::map<std::string, FileMark> read;
            for (const auto& entry : marks) read[entry.first] = markOf(entry.first);
            try {
                recompile();
            } catch (...) {
                // The compile reports its own failures; what escapes it
                // leaves the last pictures as they were.
            }
            marks.clear();
            for (const std::string& name : inputs()) {
                auto found = read.find(name);
                // A file watched before keeps the mark made ahead of the compile, so a save during
                // it still shows as a change on the next look. A file the compile has newly named
                // starts from its present mark.
                marks.emplace_back(name, found != read.end() ? found->second : markOf(name));
            }
        }
        lock.lock();
    }
}

void Studio::waitForSignal() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    int signal = 0;
    // The signal is taken by an ordinary thread instead of a handler, so stop() may lock a mutex
    // and notify, which a signal handler must not do.
    sigwait(&ending, &signal);
    stop();
}

// Called by the signal thread, and again by run() once listening has ended, so it has to bear
// being called twice.
void Studio::stop() {
    {
        std::lock_guard events(events_);
        // Set under the lock, so a thread that has just checked the flag and is about to wait
        // cannot miss the notification.
        stopping_ = true;
    }
    changed_.notify_all();
    server_.stop();
}

// The token arrives in the query when the printed address is opened. The answer then sets the
// cookie, and later requests from the page pass by that alone.
bool Studio::allowed(const httplib::Request& req, httplib::Response& res) {
    if (req.has_param("token") && sameToken(req.get_param_value("token"), token_)) {
        // HttpOnly keeps the token from the page's scripts, and SameSite=Strict keeps a browser
        // from sending it with requests that other sites start.
        res.set_header("Set-Cookie", cookie_ + "=" + token_ + "; HttpOnly; SameSite=Strict; Path=/");
        return true;
    }
    const std::string cookies = req.get_header_value("Cookie");
    const std::string wanted = cookie_ + "=";
    for (std::size_t at = cookies.find(wanted); at != std::string::npos; at = cookies.find(wanted, at + 1)) {
        // The match must begin a cookie name. In "xorvane_studio_8080=1" the wanted name is found
        // at position 1, after an 'x', and is passed over; the search then goes on one character
        // later.
        if (at != 0 && cookies[at - 1] != ' ' && cookies[at - 1] != ';') continue;
        std::size_t end = cookies.find(';', at);
        if (end == std::string::npos) end = cookies.size();
        const std::size_t start = at + wanted.size();
        // A wrong value does not end the search, since a browser may send several cookies of one
        // name.
        if (sameToken(cookies.substr(start, end - start), token_)) return true;
    }
    return false;
}

std::uint16_t Studio::glyphOf(const std::string& argument) {
    // lookup_ is empty until a compile has succeeded, so this test also keeps callers from using
    // shown_.font before there is one. The caller holds work_.
    if (!lookup_) throw Refusal{409, "The program has not compiled yet: there is no font to show."};
    const std::optional<std::uint16_t> index = lookup_->find(argument);
    if (!index) throw Refusal{404, std::string(lookup_->unknownMessage(argument).view()) + "."};
    return *index;
}

hinting::HintOptions Studio::hintOptionsOf(const httplib::Request& req) {
    // A copy, so the query's choice holds for this request alone and the next one starts from the
    // studio's own options again.
    hinting::HintOptions options = options_.hinting;
    if (req.has_param("interpreter")) {
        const std::string value = req.get_param_value("interpreter");
        if (value == "35") options.interpreterVersion = 35;
        else if (value == "40") options.interpreterVersion = 40;
        else throw Refusal{400, "The interpreter is 35 or 40."};
    }
    return options;
}

std::string Studio::renderOf(const httplib::Request& req) {
    const std::string render = req.has_param("render") ? req.get_param_value("render") : "mono";
    // Unknown names have to stop here, because hintedFor() takes whatever is neither mono nor lcd
    // as gray.
    if (render != "mono" && render != "gray" && render != "lcd")
        throw Refusal{400, "The rendering is mono, gray or lcd."};
    return render;
}

// The reference points into listings_ and lasts until recompile() clears the map, so the caller
// keeps work_ for as long as it reads the lines. Adding other glyphs leaves it valid, as std::map
// does not move its entries.
const std::vector<ListingLine>& Studio::listingOf(std::uint16_t glyph) {
    auto found = listings_.find(glyph);
    if (found != listings_.end()) return found->second;
    std::string output;
    if (shown_.listing) output = shown_.listing(glyph);
    else runProgram({orvane_, "-d", shown_.fontFileName, "fpgm", std::to_string(glyph)}, output, 20);
    return listings_[glyph] = parseListing(output);
}

// Whatever a request's work throws becomes its answer.
void Studio::guarded(httplib::Response& res, const std::function<void()>& work) {
    // The clauses go from the particular to the general: std::bad_alloc is a std::exception and
    // would otherwise be reported as one. The documents are built in full before answer() is
    // called, so a throw leaves no half-written body.
    try {
        work();
    } catch (const Refusal& refusal) {
        refuse(res, refusal);
    } catch (const OpenType::Exception& e) {
        refuse(res, {422, "Error: " + std::string(e.text().view())});
    } catch (const util::overflow_exception&) {
        refuse(res, {422, "Fatal error: arithmetic overflow."});
    } catch (const std::bad_alloc&) {
        refuse(res, {500, "Fatal error: out of memory."});
    } catch (const std::exception& e) {
        refuse(res, {500, std::string("Fatal error: ") + e.what() + "."});
    } catch (...) {
        refuse(res, {500, "Fatal error: unexpected exception."});
    }
}

void Studio::routes() {
    // Runs ahead of the routes, so none of them checks the token itself. Unhandled sends the
    // request on to its route, and Handled ends it with the response set here.
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // A browser sends a dozen; each line is held to the library's limit.
        if (req.headers.size() > mostHeaders) {
            res.status = 431;
            res.set_content("Too many header fields\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (allowed(req, res)) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        res.set_content("Forbidden\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Refusals already carry a JSON body; the bare status is filled in where there is none.
        if (res.body.empty()) res.set_content(std::to_string(res.status) + "\n", "text/plain");
    });
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        refuse(res, {500, "Fatal error: unexpected exception."});
    });
    // The routes copy this lambda, because they are called long after routes() has returned.
    auto page = [](const std::string& name, httplib::Response& res) {
        const PageFile* file = findPageFile(name);
        if (!file) {
            res.status = 404;
            res.set_content("Not found\n", "text/plain");
            return;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Content-Security-Policy", "default-src 'self'; style-src 'self' 'unsafe-inline'");
        res.set_content(reinterpret_cast<const char*>(file->data), file->size, file->type);
    };
    // Browsers ask for it unbidden; the page has none.
    server_.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server_.Get("/", [page](const httplib::Request&, httplib::Response& res) { page("index.html", res); });
    // The pattern has to match the whole path and admits lowercase letters, one dot and three
    // endings: /page/app.js passes, while /page/App.js and /page/a/b.js do not.
    server_.Get(R"(/page/([a-z]+\.(?:html|js|css)))",
                [page](const httplib::Request& req, httplib::Response& res) { page(req.matches[1], res); });
    server_.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
        guarded(res, [&] {
            // Held while the document is built, because that reads both compiles and the character
            // map.
            std::lock_guard lock(work_);
            std::uint64_t generation;
            {
                std::lock_guard events(events_);
                generation = generation_;
            }
            answer(res, 200,
                   stateDocument(generation, options_.file, options_.isFont, options_.hinting.interpreterVersion,
                                 shown_, latest_, characters_));
        });
    });
    server_.Get("/api/glyph", [this](const httplib::Request& req, httplib::Response& res) {
        guarded(res, [&] {
            std::lock_guard lock(work_);
            ViewRequest view;
            // Comes first because it throws when there is no font, and glyphDocument() uses
            // shown_.font without asking.
            view.glyph = glyphOf(req.get_param_value("glyph"));
            const std::optional<std::int32_t> size = parseNumber(req.get_param_value("size"), 1, largestSize);
            if (!size) throw Refusal{400, "The size is a number of pixels per em from 1 to 200."};
            view.ppem = *size;
            view.options = hintOptionsOf(req);
            view.render = renderOf(req);
            answer(res, 200, glyphDocument(shown_, view, *renderer_, listingOf(view.glyph)));
        });
    });
    server_.Get("/api/bitmaps", [this](const httplib::Request& req, httplib::Response& res) {
        guarded(res, [&] {
            std::lock_guard lock(work_);
            std::vector<std::uint16_t> glyphs;
            std::vector<std::int32_t> sizes;
            // Hands over empty items as well: "3,,5" gives "3", "" and "5", and an empty list
            // gives one empty item. parseNumber() refuses those, so a missing parameter or a
            // trailing comma ends in a 400.
            auto each = [](const std::string& list, const std::function<void(const std::string&)>& take) {
                std::size_t start = 0;
                while (start <= list.size()) {
                    std::size_t comma = list.find(',', start);
                    if (comma == std::string::npos) comma = list.size();
                    take(list.substr(start, comma - start));
                    start = comma + 1;
                }
            };
            each(req.get_param_value("glyphs"), [&](const std::string& item) {
                // Tested before the item is parsed, so a long list is given up at its 65th entry.
                if (glyphs.size() == mostGlyphs) throw Refusal{400, "At most 64 glyphs at a time."};
                const std::optional<std::int32_t> index = parseNumber(item, 0, 65535);
                // Without a font the first item is refused here. As a list yields at least one
                // item, bitmapsDocument() is not reached without a font.
                if (!index || !lookup_ || static_cast<std::uint32_t>(*index) >= lookup_->glyphCount())
                    throw Refusal{400, "The glyphs are given by their indices in the font."};
                glyphs.push_back(static_cast<std::uint16_t>(*index));
            });
            each(req.get_param_value("sizes"), [&](const std::string& item) {
                if (sizes.size() == mostSizes) throw Refusal{400, "At most 40 sizes at a time."};
                const std::optional<std::int32_t> size = parseNumber(item, 1, largestSize);
                if (!size) throw Refusal{400, "The sizes are numbers of pixels per em from 1 to 200."};
                sizes.push_back(*size);
            });
            answer(res, 200, bitmapsDocument(shown_, glyphs, sizes, hintOptionsOf(req), renderOf(req), *renderer_));
        });
    });
    server_.Post("/api/write", [this](const httplib::Request&, httplib::Response& res) {
        guarded(res, [&] {
            std::string output;
            bool written;
            {
                // Waits for a compile under way. work_ is not taken, so other pages can draw while
                // the files are written.
                std::lock_guard compiling(compiling_);
                written = compiler_->write(output);
            }
            answer(res, 200, std::string("{\"written\": ") + (written ? "true" : "false") +
                                 ", \"output\": " + jsonString(output) + "}");
        });
    });
    server_.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        std::uint64_t seen = 0;
        {
            std::lock_guard events(events_);
            // Noted when the request arrives, so a compile that finishes before the first wait
            // below still differs from seen and is reported.
            seen = generation_;
        }
        // Shared, so a copy of the provider sees the same flag. The library calls the provider
        // repeatedly, and each call sends one message; returning false closes the stream.
        auto started = std::make_shared<bool>(false);
        res.set_chunked_content_provider("text/event-stream", [this, seen, started](std::size_t, httplib::DataSink& sink) mutable {
            try {
                std::string message;
                if (!*started) {
                    *started = true;
                    // retry asks the browser to connect again 300 ms after a break, and hello
                    // tells a page that has done so which compile is current.
                    message = "retry: 300\nevent: hello\ndata: " + std::to_string(seen) + "\n\n";
                } else {
                    std::unique_lock lock(events_);
                    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return stopping_ || generation_ != seen; });
                    if (stopping_) return false;
                    if (generation_ != seen) {
                        // Compiles that follow each other between two waits are reported as one,
                        // with the newest number.
                        seen = generation_;
                        message = "event: compiled\ndata: " + std::to_string(seen) + "\n\n";
                    } else {
                        // A line that begins with a colon is a comment to the browser. Sending one
                        // after ten quiet seconds lets a closed connection show itself as a failed
                        // write.
                        message = ": still here\n\n";
                    }
                }
                // Reached after the lock's block has ended, so a slow page does not hold up
                // events_.
                return sink.write(message.data(), message.size());
            } catch (...) {
                return false;
            }
        });
    });
}

// The first compile comes before the port is bound, so the first page already finds its result,
// and a port that cannot be had ends the run with 255.
int Studio::run() {
    recompile();
    routes();
    // An open event stream occupies one of these threads while it is connected, so the twelve are
    // shared between open pages and ordinary requests.
    server_.new_task_queue = [] { return new httplib::ThreadPool(12); };
    server_.set_payload_max_length(4096);
    server_.set_read_timeout(2, 0);
    server_.set_write_timeout(5, 0);
    server_.set_keep_alive_timeout(2);
    int port = options_.port;
    if (port != 0) {
        if (!server_.bind_to_port("127.0.0.1", port)) {
            std::cout << "Error: --studio cannot listen on 127.0.0.1 port " << port << "." << std::endl;
            return 255;
        }
    } else {
        // Port 0 leaves the choice to the system; the call returns the port it got.
        port = server_.bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            std::cout << "Error: --studio cannot listen on 127.0.0.1." << std::endl;
            return 255;
        }
    }
    // Set after binding, when the port is known, and before listening starts, so no handler reads
    // the name while it changes.
    cookie_ = "orvane_studio_" + std::to_string(port);
    std::cout << "Studio: http://127.0.0.1:" << port << "/?token=" << token_ << std::endl;

    // Tells whether the signal thread has finished its wait, so that run() sends it a signal just
    // when it still needs one.
    std::atomic<bool> signalled{false};
    std::thread signals([this, &signalled] {
        try {
            waitForSignal();
        } catch (...) {
        }
        signalled = true;
    });
    signalThread_ = signals.native_handle();
    // An exception that left a thread's function would end the whole process, so both threads
    // catch everything.
    std::thread watcher([this] {
        try {
            watch();
        } catch (...) {
        }
    });
    const bool listened = server_.listen_after_bind();
    // Listening can also end without a signal. The watcher and the event streams then learn of the
    // end from this call.
    stop();
    // A compile under way is finished first, as the watcher looks at stopping_ between compiles.
    watcher.join();
    // The signal thread waits for a signal; one of its own ends it.
    if (!signalled) pthread_kill(signalThread_, SIGTERM);
    signals.join();
    std::cout << "Studio: stopped." << std::endl;
    // Stopped by a signal or not, the line was printed and the page served.
    (void)listened;
    return 0;
}

}  // namespace

int serve(const StudioOptions& options, std::unique_ptr<ProgramCompiler> compiler,
          std::unique_ptr<GlyphRenderer> renderer) {
    // A font opened as it is is listed by the -d of the Orvane beside this
    // program; a program compiled in memory lists itself.
    std::error_code failed;
    // On failure the path is empty, and so is its parent, which leaves the plain name "Orvane".
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    Studio studio(options, std::move(compiler), std::move(renderer), (self.parent_path() / "Orvane").string());
    return studio.run();
}

}  // namespace studio
