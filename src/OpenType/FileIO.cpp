#include "OpenType/FileIO.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <limits>
#include <mutex>
#include <random>
#include <sstream>
#include <string>

#include "OpenType/Exception.h"

namespace OpenType {

namespace {

// A FIFO is opened without waiting, since with nobody at the other end the
// open would wait for good. Opened so, a read finds the end at once where
// no program writes, and waits for one that is there.
std::string readFifo(const char* fileName) {
    const int descriptor = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) throw Exception("Could not open file");
    std::string bytes;
    bool writer = false;
    char block[1 << 16];
    for (;;) {
        const ssize_t read = ::read(descriptor, block, sizeof block);
        if (read < 0 && errno == EINTR) continue;
        if (read == 0) break;
        if (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            ::close(descriptor);
            throw Exception("Could not read file");
        }
        if (!writer) {
            writer = true;
            ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        }
        if (read > 0) bytes.append(block, static_cast<std::size_t>(read));
    }
    ::close(descriptor);
    if (!writer) throw Exception("Could not open file: it is a FIFO, and no program writes to it");
    return bytes;
}

}  // namespace

std::unique_ptr<std::istream> openForReading(const util::String& fileName) {
    struct stat status;
    if (::stat(fileName.c_str(), &status) == 0 && S_ISFIFO(status.st_mode))
        return std::make_unique<std::istringstream>(readFifo(fileName.c_str()));
    return std::make_unique<std::ifstream>(fileName.c_str(), std::ios::binary);
}

Ref<ByteBuffer> readFile(const util::String& fileName) {
    const std::unique_ptr<std::istream> opened = openForReading(fileName);
    std::istream& in = *opened;
    if (!in) throw Exception("Could not open file");
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    if (length < 0 || !in || static_cast<std::uint64_t>(length) > std::numeric_limits<std::uint32_t>::max())
        throw Exception("Could not read file");
    return makeRef<ByteBuffer>(in, static_cast<std::uint32_t>(length));
}

namespace {

// As many links in a row as the system itself follows before it gives up.
constexpr int maximumLinks = 40;

// Up to and including the last slash; empty for a name in the current folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name that a write to path lands on: every symbolic link followed, a
// relative target taken from the folder of its link. A link that cannot be
// read, or a loop, stays as it is, and the stat after this refuses it.
std::string withoutLinks(std::string path) {
    for (int i = 0; i < maximumLinks; ++i) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return path;
        const std::string next(target, static_cast<std::size_t>(length));
        path = next[0] == '/' ? next : folderOf(path) + next;
    }
    return path;
}

// The pieces in as few calls as the system takes: a font is some forty of
// them, most a few bytes long.
bool writeAll(int descriptor, const std::vector<FilePiece>& pieces) {
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (const FilePiece& piece : pieces)
        if (piece.size != 0) left.push_back({const_cast<std::uint8_t*>(piece.bytes), piece.size});
    std::size_t first = 0;
    while (first < left.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t written = ::writev(descriptor, left.data() + first, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        auto done = static_cast<std::size_t>(written);
        while (first < left.size() && done >= left[first].iov_len) done -= left[first++].iov_len;
        if (done != 0) {
            left[first].iov_base = static_cast<std::uint8_t*>(left[first].iov_base) + done;
            left[first].iov_len -= done;
        }
    }
    return true;
}

// The signals that end a run from outside: Ctrl-C, kill, a terminal that
// goes away. Where one comes while a temporary file exists, the file goes
// with the run, instead of staying behind in the folder, hidden and full
// size. Other threads never take these signals (util::startThread), so that
// blocking them here closes every gap between creating the file and
// registering it.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int endingSignalCount = sizeof endingSignals / sizeof endingSignals[0];
std::atomic<const char*> temporaryName{nullptr};
struct sigaction endingActions[endingSignalCount];

extern "C" void removeTemporaryAndEnd(int signal) {
    if (const char* name = temporaryName.load()) ::unlink(name);
    // Then the signal does what it would have done: it is blocked until
    // this returns and then meets the handling it had before.
    for (int i = 0; i < endingSignalCount; ++i)
        if (endingSignals[i] == signal) ::sigaction(signal, &endingActions[i], nullptr);
    ::raise(signal);
}

// Once, at the first temporary file: a signal that was ignored when the run
// started (as under nohup) stays ignored.
void catchEndingSignals() {
    static std::once_flag caught;
    std::call_once(caught, [] {
        for (int i = 0; i < endingSignalCount; ++i) {
            if (::sigaction(endingSignals[i], nullptr, &endingActions[i]) != 0) continue;
            if (endingActions[i].sa_handler != SIG_DFL || (endingActions[i].sa_flags & SA_SIGINFO)) continue;
            struct sigaction removing {};
            removing.sa_handler = removeTemporaryAndEnd;
            sigemptyset(&removing.sa_mask);
            ::sigaction(endingSignals[i], &removing, nullptr);
        }
    });
}

// The ending signals wait while a temporary file is made, placed or removed.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t ending;
        sigemptyset(&ending);
        for (int signal : endingSignals) sigaddset(&ending, signal);
        ::pthread_sigmask(SIG_BLOCK, &ending, &before_);
    }
    ~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t before_;
};

// A file of a name nobody else has, created in the given folder, which is
// removed again unless it takes another file's place. The name is short
// whatever the target's is, so that it fits wherever the target's does.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& folder) {
        catchEndingSignals();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = folder + ".orvane-" + randomLetters(random) + ".tmp";
            // Exclusive creation: another run choosing the same name gets
            // EEXIST and tries again, so that no two runs share a file.
            EndingSignalsHeld held;
            descriptor_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor_ >= 0) {
                // One write at a time has its file removed by a signal; the
                // run writes one font.
                const char* none = nullptr;
                registered_ = temporaryName.compare_exchange_strong(none, name_.c_str());
                return;
            }
            if (errno != EEXIST) break;
        }
        throw Exception("Could not open file");
    }
    ~TemporaryFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
        EndingSignalsHeld held;
        if (!placed_) ::unlink(name_.c_str());
        if (registered_) temporaryName = nullptr;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The permission bits, owner and group of the file it replaces. Only the
    // superuser may give a file away, and a group is given only to its
    // members, so those keep what the system allows; set-id bits are not
    // carried over, as writing into the file would have cleared them.
    void takeAttributesOf(const struct stat& replaced) {
        struct stat own;
        if (::fstat(descriptor_, &own) == 0 && (own.st_uid != replaced.st_uid || own.st_gid != replaced.st_gid)) {
            if (::fchown(descriptor_, replaced.st_uid, replaced.st_gid) != 0)
                (void)!::fchown(descriptor_, static_cast<uid_t>(-1), replaced.st_gid);
        }
        if (::fchmod(descriptor_, replaced.st_mode & 0777) != 0) throw Exception("Could not write file");
    }

    // The whole file is written before the rename, so that a failed or
    // killed run leaves the old file or the new one, never part of one.
    // Like other compilers, the run does not wait for the disk as well: an
    // fsync cost more than the whole compile whenever the disk was busy,
    // and what was lost in a crash of the system is made again.
    void write(const std::vector<FilePiece>& data) {
#if defined(__linux__)
        // Room taken before the bytes go in: a file system that allocates
        // late would otherwise write the new file out when it is renamed
        // over an existing one, which cost as much as the rest of the write.
        // Where it cannot be taken so, the write goes on without.
        std::uint64_t size = 0;
        for (const FilePiece& piece : data) size += piece.size;
        if (size != 0) (void)::fallocate(descriptor_, 0, 0, static_cast<off_t>(size));
#endif
        if (!writeAll(descriptor_, data)) throw Exception("Could not write file");
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (::close(descriptor) != 0) throw Exception("Could not write file");
    }

    void replace(const std::string& target) {
        EndingSignalsHeld held;
        if (::rename(name_.c_str(), target.c_str()) != 0) throw Exception("Could not write file");
        placed_ = true;
        if (registered_) temporaryName = nullptr;
        registered_ = false;
    }

private:
    static std::string randomLetters(std::random_device& random) {
        static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::uint64_t bits = std::uint64_t(random()) << 32 | random();
        std::string text;
        for (int i = 0; i < 12; ++i, bits /= 36) text += letters[bits % 36];
        return text;
    }

    std::string name_;
    int descriptor_ = -1;
    bool placed_ = false;
    bool registered_ = false;
};

// existing is the target's status, or null when there is no such file.
void replaceRegularFile(const std::string& target, const struct stat* existing, const std::vector<FilePiece>& data) {
    if (existing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw Exception("Could not open file");
    TemporaryFile replacement(folderOf(target));
    if (existing) replacement.takeAttributesOf(*existing);
    replacement.write(data);
    replacement.replace(target);
}

// A device or a FIFO: a rename would put a regular file in its place. It is
// opened without waiting, since a FIFO that no program reads would keep the
// open waiting for good; the bytes are then written as to any file.
void writeInPlace(const std::string& target, const std::vector<FilePiece>& data) {
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0 && errno == ENXIO) {
        struct stat status;
        if (::stat(target.c_str(), &status) == 0 && S_ISFIFO(status.st_mode))
            throw Exception("Could not open file: it is a FIFO, and no program reads from it");
    }
    if (descriptor < 0) throw Exception("Could not open file");
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    const bool written = writeAll(descriptor, data);
    if (::close(descriptor) != 0 || !written) throw Exception("Could not write file");
}

}  // namespace

void writeFile(const util::String& fileName, const Ref<ByteBuffer>& data) {
    writeFile(fileName, std::vector<FilePiece>{{data->data(), data->size()}});
}

void writeFile(const util::String& fileName, const std::vector<FilePiece>& pieces) {
    const std::string target = withoutLinks(fileName.toStd());
    if (target.empty() || target.back() == '/') throw Exception("Could not open file");
    struct stat status;
    if (::stat(target.c_str(), &status) != 0) {
        if (errno != ENOENT) throw Exception("Could not open file");
        replaceRegularFile(target, nullptr, pieces);
    } else if (S_ISREG(status.st_mode)) {
        replaceRegularFile(target, &status, pieces);
    } else {
        writeInPlace(target, pieces);
    }
}

}  // namespace OpenType
