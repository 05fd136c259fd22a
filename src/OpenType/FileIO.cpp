#include "OpenType/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include "OpenType/Exception.h"

namespace OpenType {

Ref<ByteBuffer> readFile(const util::String& fileName) {
    std::ifstream in(fileName.c_str(), std::ios::binary);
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

// A file of a name nobody else has, created in the given folder, which is
// removed again unless it takes another file's place. The name is short
// whatever the target's is, so that it fits wherever the target's does.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& folder) {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = folder + ".orvane-" + randomLetters(random) + ".tmp";
            // Exclusive creation: another run choosing the same name gets
            // EEXIST and tries again, so that no two runs share a file.
            descriptor_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor_ >= 0) return;
            if (errno != EEXIST) break;
        }
        throw Exception("Could not open file");
    }
    ~TemporaryFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
        if (!placed_) ::unlink(name_.c_str());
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
        if (::rename(name_.c_str(), target.c_str()) != 0) throw Exception("Could not write file");
        placed_ = true;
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

// A device or a FIFO: a rename would put a regular file in its place.
void writeInPlace(const std::string& target, const std::vector<FilePiece>& data) {
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) throw Exception("Could not open file");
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
