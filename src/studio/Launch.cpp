/*
 * Replaces the running process with the studio's server by way of execv, so the code after that
 * call is reached only when the exec failed.
 */
#include "studio/Launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

int runStudio(int argc, const char* const* argv) {
    std::error_code failed;
    // The link leads to the real executable however it was started; argv[0]'s folder stands in
    // when it cannot be read.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    const std::filesystem::path server = (failed ? std::filesystem::path(argv[0]) : self).parent_path() / "Orvane-studio";
    const std::string serverName = server.string();
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(serverName.c_str()));
    for (int i = 1; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
    arguments.push_back(nullptr);
    // A successful execv discards this process's memory, unwritten output with it.
    std::cout.flush();
    ::execv(serverName.c_str(), arguments.data());
    // Saved before the printing below, which may change errno.
    const int error = errno;
    std::cout << "Error: --studio runs " << serverName << ", which could not be started: " << std::strerror(error)
              << ". It is built with Orvane where the HTTP library is installed (libcpp-httplib-dev, which "
                 "tools/setup.sh installs)."
              << std::endl;
    return -1;
}
