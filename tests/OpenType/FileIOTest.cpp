// How writeFile puts a file in place: whatever is at the name, and whatever
// fails, the name ends up with the old contents or all of the new ones, and
// nothing else is left in the folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OpenType/FileIO.h"
#include "OpenType/FontBuilder.h"

using namespace OpenType;
using namespace OpenType::testing;

namespace {

// Gives each test a new folder of its own and helpers that take names relative to it. Since
// nothing else uses the folder, names() can show any temporary file left behind.
class WriteFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "orvane_writefile_XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // Unmounting comes first so that the removal below does not run into a mounted file
        // system. MNT_DETACH lets it succeed even if something there is still in use.
        if (mounted) ::umount2(mounted->c_str(), MNT_DETACH);
        // A folder without write permission for its owner could not be emptied by remove_all.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        std::filesystem::remove_all(folder);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    void put(const std::string& name, const std::string& text) const {
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    std::string contents(const std::string& name) const {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every name in the folder, sorted, the hidden ones included.
    std::vector<std::string> names(const std::string& subfolder = "") const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder / subfolder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // Uses lstat, so a symbolic link is reported as itself and not as the file it leads to. The
    // keyword struct is needed because a function is also called stat.
    struct stat statusOf(const std::string& name) const {
        struct stat status {};
        EXPECT_EQ(::lstat(path(name).c_str(), &status), 0) << name;
        return status;
    }
    // The message of writeFile, "" when it succeeds.
    std::string write(const std::string& name, const std::string& text) const {
        try {
            writeFile(path(name).c_str(), makeRef<ByteBuffer>(text.data(), static_cast<std::uint32_t>(text.size())));
        } catch (const Exception& e) {
            return e.text().toStd();
        }
        return "";
    }

    std::filesystem::path folder;
    // Set only while a test has a file system mounted; TearDown then unmounts it.
    std::optional<std::string> mounted;
};

bool isRoot() { return ::geteuid() == 0; }

// The mask can be read only by setting it, so it is zero for a moment for the whole process. Call
// this while no other thread is creating files.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

TEST_F(WriteFile, CreatesOrReplacesAFileAndKeepsItsMode) {
    EXPECT_EQ(write("out.ttf", "first"), "");
    EXPECT_EQ(contents("out.ttf"), "first");
    // A new file gets the usual mode less the umask: with 022 that is 0644.
    EXPECT_EQ(statusOf("out.ttf").st_mode & 07777, 0666 & ~currentUmask());

    // The mode of an existing file is kept whatever the umask. The text holds the mode in decimal,
    // 0600 giving "mode 384", so contents left from the previous round would be noticed.
    for (mode_t mode : {0600, 0640, 0755, 0604}) {
        ASSERT_EQ(::chmod(path("out.ttf").c_str(), mode), 0);
        EXPECT_EQ(write("out.ttf", "mode " + std::to_string(mode)), "");
        EXPECT_EQ(contents("out.ttf"), "mode " + std::to_string(mode));
        EXPECT_EQ(statusOf("out.ttf").st_mode & 07777, mode);
    }
    // Set-id bits are not carried over, as a write into the file drops them.
    ASSERT_EQ(::chmod(path("out.ttf").c_str(), 06755), 0);
    EXPECT_EQ(write("out.ttf", "plain"), "");
    EXPECT_EQ(statusOf("out.ttf").st_mode & 07777, 0755u);
    EXPECT_EQ(names(), std::vector<std::string>{"out.ttf"});
}

TEST_F(WriteFile, OwnerAndGroupOfAnExistingFileAreKept) {
    // A replacement made by root would belong to root unless its owner is set, so this case shows
    // whether the old owner is carried over.
    if (!isRoot()) GTEST_SKIP() << "only the superuser can give a file to another owner";
    put("out.ttf", "old");
    // Two different ids, so that swapping user and group would fail the checks.
    ASSERT_EQ(::chown(path("out.ttf").c_str(), 4321, 4322), 0);
    EXPECT_EQ(write("out.ttf", "new"), "");
    EXPECT_EQ(statusOf("out.ttf").st_uid, 4321u);
    EXPECT_EQ(statusOf("out.ttf").st_gid, 4322u);
}

TEST_F(WriteFile, SymbolicLinksAreFollowedAndStay) {
    std::filesystem::create_directory(folder / "sub");
    put("sub/real.ttf", "old");
    struct Case {
        const char* link;
        std::string target;   // as stored in the link
        const char* written;  // what the bytes land in
    } cases[] = {
        {"relative.ttf", "sub/real.ttf", "sub/real.ttf"},
        {"absolute.ttf", path("sub/real.ttf"), "sub/real.ttf"},
        // A relative target is taken from the link's folder.
        {"sub/beside.ttf", "real.ttf", "sub/real.ttf"},
        {"chain.ttf", "relative.ttf", "sub/real.ttf"},
        // A link to nothing yet: the file it names is made.
        {"dangling.ttf", "sub/new.ttf", "sub/new.ttf"},
    };
    // The order of the rows matters: chain.ttf points to relative.ttf, which the first row
    // creates. Each text names its link, so bytes left by an earlier row cannot pass for new ones.
    for (const Case& c : cases) {
        ASSERT_EQ(::symlink(c.target.c_str(), path(c.link).c_str()), 0) << c.link;
        ::chmod(path("sub/real.ttf").c_str(), 0600);
        EXPECT_EQ(write(c.link, std::string("through ") + c.link), "");
        EXPECT_EQ(contents(c.written), std::string("through ") + c.link);
        // The link must still be a link with the same stored target; a rename onto the link's own
        // name would have replaced it with a regular file.
        EXPECT_TRUE(S_ISLNK(statusOf(c.link).st_mode)) << c.link;
        EXPECT_EQ(std::filesystem::read_symlink(folder / c.link), c.target);
        // The dangling link's target did not exist before, so it has no earlier mode to keep.
        if (std::string(c.written) == "sub/real.ttf") {
            EXPECT_EQ(statusOf(c.written).st_mode & 0777, 0600u);
        }
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"absolute.ttf", "chain.ttf", "dangling.ttf", "relative.ttf", "sub"}));
    EXPECT_EQ(names("sub"), (std::vector<std::string>{"beside.ttf", "new.ttf", "real.ttf"}));
}

// Replacing the file is what makes the write all or nothing; a second name
// for the old file keeps the old contents.
TEST_F(WriteFile, HardLinksKeepTheOldContents) {
    put("out.ttf", "old");
    ASSERT_EQ(::link(path("out.ttf").c_str(), path("other.ttf").c_str()), 0);
    EXPECT_EQ(write("out.ttf", "new"), "");
    EXPECT_EQ(contents("out.ttf"), "new");
    EXPECT_EQ(contents("other.ttf"), "old");
    // The name now belongs to a new file with a single link. A write in place would have left the
    // count at 2 and changed other.ttf as well.
    EXPECT_EQ(statusOf("out.ttf").st_nlink, 1u);
}

TEST_F(WriteFile, NamesUpToTheSystemsLimitCanBeWritten) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 when it has no limit to report, and the lengths below must stay positive.
    ASSERT_GT(limit, 20);
    // With the common limit of 255 these are 244, 254 and 255. At the last, a temporary name made
    // by adding even one character to the target's name would be too long to create.
    for (long length : {limit - 11, limit - 1, limit}) {
        const std::string name(static_cast<std::size_t>(length), 'n');
        put(name, "old");
        EXPECT_EQ(write(name, "new"), "") << length;
        EXPECT_EQ(contents(name), "new");
        std::filesystem::remove(folder / name);
    }
    EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(WriteFile, FailuresLeaveTheFolderAsItWas) {
    put("out.ttf", "precious");
    std::filesystem::create_directory(folder / "folder");
    // A link to itself can never be resolved; opening it ends in an error after a bounded number
    // of steps.
    ASSERT_EQ(::symlink("loop.ttf", path("loop.ttf").c_str()), 0);
    // In turn: a missing folder, a regular file used as a folder, a folder as the target with and
    // without a trailing slash, and the endless link. All must fail before anything is created.
    const std::pair<std::string, const char*> cases[] = {
        {"nowhere/out.ttf", ": Could not open file."},
        {"out.ttf/inside.ttf", ": Could not open file."},
        {"folder", ": Could not open file."},
        {"folder/", ": Could not open file."},
        {"loop.ttf", ": Could not open file."},
    };
    for (const auto& [name, message] : cases) EXPECT_EQ(write(name, "new"), message) << name;
    // Calls writeFile directly, because path("") would name the test folder and not pass an empty
    // name.
    EXPECT_EQ(errorText([] { writeFile("", makeRef<ByteBuffer>()); }), ": Could not open file.");
    EXPECT_EQ(contents("out.ttf"), "precious");
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "loop.ttf", "out.ttf"}));
    EXPECT_EQ(names("folder"), std::vector<std::string>{});
}

TEST_F(WriteFile, WhatThisProcessMayNotWriteIsRefused) {
    if (isRoot()) GTEST_SKIP() << "the superuser may write any file and folder";
    put("locked.ttf", "precious");
    // The folder itself is writable, so a rename over the file would be allowed by the system. The
    // refusal has to come from respecting the file's own mode.
    ASSERT_EQ(::chmod(path("locked.ttf").c_str(), 0444), 0);
    EXPECT_EQ(write("locked.ttf", "new"), ": Could not open file.");
    EXPECT_EQ(contents("locked.ttf"), "precious");

    std::filesystem::create_directory(folder / "readonly");
    put("readonly/out.ttf", "precious");
    // Here out.ttf is writable but no new file can be made beside it. The mode is set back at the
    // end because TearDown restores only the outer folder, and remove_all could not empty this
    // one.
    ASSERT_EQ(::chmod(path("readonly").c_str(), 0555), 0);
    EXPECT_EQ(write("readonly/out.ttf", "new"), ": Could not open file.");
    EXPECT_EQ(write("readonly/fresh.ttf", "new"), ": Could not open file.");
    EXPECT_EQ(contents("readonly/out.ttf"), "precious");
    EXPECT_EQ(names("readonly"), std::vector<std::string>{"out.ttf"});
    ::chmod(path("readonly").c_str(), 0755);
}

TEST_F(WriteFile, FullFileSystemLeavesTheFileAsItWas) {
    std::filesystem::create_directory(folder / "small");
    // Mounting needs privileges that an ordinary user lacks, in which case the test is skipped.
    if (::mount("tmpfs", path("small").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small file system to fill: mounting one failed (" << std::strerror(errno) << ")";
    // Recorded at once, so that TearDown unmounts it even if a later check fails.
    mounted = path("small");
    put("small/out.ttf", "precious");
    // 256 KiB is four times what the file system holds, so the data runs out of room during the
    // write, after the old file was already in place.
    EXPECT_EQ(write("small/out.ttf", std::string(256 * 1024, 'x')), ": Could not write file.");
    EXPECT_EQ(contents("small/out.ttf"), "precious");
    EXPECT_EQ(names("small"), std::vector<std::string>{"out.ttf"});
}

// A special file is opened and written as it stands, as a plain write to
// it would be; renaming over it would put a regular file in its place.
TEST_F(WriteFile, DevicesAreWrittenInPlace) {
    // On Linux, character devices with major number 1 and these minors are the null device, which
    // accepts everything, and the full device, which opens but fails each write for lack of space.
    const std::pair<const char*, unsigned> devices[] = {{"null", 3}, {"full", 7}};
    for (const auto& [name, minor] : devices) {
        if (::mknod(path(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
            GTEST_SKIP() << "cannot make device nodes here (" << std::strerror(errno) << "); that needs root";
        // Creating a node may succeed where opening it does not, for instance on a file system
        // mounted with nodev, so each one is tried before the real checks.
        const int probe = ::open(path(name).c_str(), O_WRONLY);
        if (probe < 0) GTEST_SKIP() << "device nodes do not open in " << folder << " (" << std::strerror(errno) << ")";
        ::close(probe);
    }
    EXPECT_EQ(write("null", "font"), "");
    EXPECT_EQ(write("full", "font"), ": Could not write file.");
    for (const auto& [name, minor] : devices) {
        const struct stat status = statusOf(name);
        EXPECT_TRUE(S_ISCHR(status.st_mode)) << name;
        // The same device number shows that the node itself survived, after the failed write as
        // well as the successful one.
        EXPECT_EQ(status.st_rdev, makedev(1, minor)) << name;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"full", "null"}));
}

TEST_F(WriteFile, FifoIsWrittenInPlace) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    const std::string font(100000, 'f');
    std::string received;
    // The reader is there before the writer opens: it opens without waiting,
    // and waits for the bytes instead.
    const int in = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    std::thread reader([&] {
        pollfd data{in, POLLIN, 0};
        ::poll(&data, 1, 10000);
        ::fcntl(in, F_SETFL, 0);
        char block[4096];
        for (ssize_t n; (n = ::read(in, block, sizeof block)) > 0;) received.append(block, static_cast<std::size_t>(n));
        ::close(in);
    });
    EXPECT_EQ(write("pipe", font), "");
    reader.join();
    EXPECT_EQ(received, font);
    EXPECT_TRUE(S_ISFIFO(statusOf("pipe").st_mode));
    EXPECT_EQ(names(), std::vector<std::string>{"pipe"});
}

// A FIFO with nobody at the other end would keep the open waiting for good:
// the write and the read say who is missing instead. One with a partner is
// read to its end.
TEST_F(WriteFile, FifoWithoutPartnerIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(write("pipe", "font"), ": Could not open file: it is a FIFO, and no program reads from it.");
    EXPECT_EQ(errorText([&] { readFile(path("pipe").c_str()); }),
              ": Could not open file: it is a FIFO, and no program writes to it.");

    // A writer waiting in its open counts as there. It may come just after
    // a read that found none and gave up: its bytes, more than the FIFO
    // holds, then fail and go again.
    const auto ignoredBefore = std::signal(SIGPIPE, SIG_IGN);
    const std::string font(200000, 'g');
    std::thread writer([&] {
        for (;;) {
            const int out = ::open(path("pipe").c_str(), O_WRONLY);
            const bool whole = out >= 0 && ::write(out, font.data(), font.size()) == static_cast<ssize_t>(font.size());
            if (out >= 0) ::close(out);
            if (whole) return;
        }
    });
    std::string message;
    Ref<ByteBuffer> read;
    for (int attempt = 0; attempt < 5000 && !read; ++attempt) {
        message = errorText([&] { read = readFile(path("pipe").c_str()); });
        if (!read) ::usleep(1000);
    }
    writer.join();
    std::signal(SIGPIPE, ignoredBefore);
    EXPECT_EQ(message, "no exception");
    ASSERT_TRUE(read);
    EXPECT_EQ(bytesOf(read), Bytes(font.begin(), font.end()));
}

// Ctrl-C, kill or a closed terminal in the middle of a write leave the old
// file or the new one, and no hidden temporary file beside them; the run
// still ends by the signal.
TEST_F(WriteFile, EndingSignalsRemoveTheTemporaryFile) {
    const std::vector<std::uint8_t> block(1 << 20, 'x');
    const std::vector<FilePiece> pieces(48, FilePiece{block.data(), static_cast<std::uint32_t>(block.size())});
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                for (;;) writeFile(path("out.ttf").c_str(), pieces);
            } catch (...) {
            }
            ::_exit(1);
        }
        // Once the temporary file is there, the signal.
        bool sent = false;
        for (int wait = 0; wait < 20000 && !sent; ++wait) {
            for (const std::string& name : names())
                if (name.rfind(".orvane-", 0) == 0) sent = true;
            if (sent)
                ::kill(child, signal);
            else
                ::usleep(250);
        }
        if (!sent) ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(sent);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        for (const std::string& name : names()) EXPECT_EQ(name, "out.ttf");
    }
}

// Every writer has a file of its own until the rename, so that the name
// always holds one writer's bytes entire, whoever wins.
TEST_F(WriteFile, ConcurrentWritersNeverMixTheirBytes) {
    std::vector<std::string> texts;
    // Six texts of one repeated letter each, 200000 to 205000 bytes long. A mixture would show in
    // the letters, and a short text laid over a longer one in the length.
    for (char c = 'a'; c < 'a' + 6; ++c) texts.push_back(std::string(200000 + (c - 'a') * 1000, c));
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> writers;
        // Sized beforehand, so each thread assigns its own element and the vector never moves
        // under them.
        std::vector<std::string> messages(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i)
            writers.emplace_back([&, i] { messages[i] = write("out.ttf", texts[i]); });
        for (std::thread& writer : writers) writer.join();
        // All six writers must succeed, including those whose file is replaced at once by
        // another's.
        EXPECT_EQ(messages, std::vector<std::string>(texts.size()));
        // Which text wins is left open; it only has to be one of the six in full.
        EXPECT_NE(std::find(texts.begin(), texts.end(), contents("out.ttf")), texts.end()) << round;
        EXPECT_EQ(names(), std::vector<std::string>{"out.ttf"});
    }
}
