// Orvane-studio, which Orvane --studio runs: see Studio.h.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "studio/server/Options.h"
#include "studio/server/Studio.h"

int main(int argc, char** argv) {
    try {
        if (argc < 2 || std::string(argv[1]) != "--studio") {
            std::cout << studio::usageLine << std::endl;
            return 2;
        }
        studio::StudioOptions options;
        const std::string problem = studio::parseOptions(argc, argv, options);
        if (!problem.empty()) {
            std::cout << "Error: " << problem << std::endl << studio::usageLine << std::endl;
            return 255;
        }
        std::error_code failed;
        if (!std::filesystem::is_regular_file(options.file, failed)) {
            std::cout << "Error: --studio cannot open \"" << options.file << "\": "
                      << (std::filesystem::exists(options.file, failed) ? "it is not a regular file." : "there is no such file.")
                      << std::endl;
            return 255;
        }
        // The ending signals go to the one thread that waits for them, so
        // they are blocked before any thread starts.
        sigset_t ending;
        sigemptyset(&ending);
        sigaddset(&ending, SIGINT);
        sigaddset(&ending, SIGTERM);
        sigaddset(&ending, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &ending, nullptr);
        signal(SIGPIPE, SIG_IGN);

        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
        const std::filesystem::path folder = failed ? std::filesystem::path(argv[0]).parent_path() : self.parent_path();
        char work[] = "/tmp/orvane-studio-XXXXXX";
        if (!::mkdtemp(work)) {
            std::cout << "Error: --studio cannot make its work folder in /tmp." << std::endl;
            return 255;
        }
        int status = 255;
        {
            std::unique_ptr<studio::ProgramCompiler> compiler =
                options.isFont ? studio::makeFontOpener(options.file)
                               : studio::makeProcessCompiler(options.file, (folder / "Orvane").string(), work,
                                                             options.optimise, options.keep);
            status = studio::serve(options, std::move(compiler), studio::makeFreeTypeRenderer());
        }
        std::filesystem::remove_all(work, failed);
        return status;
    } catch (const std::exception& e) {
        std::cout << "Fatal error: " << e.what() << "." << std::endl;
    } catch (...) {
        std::cout << "Fatal error: unexpected exception." << std::endl;
    }
    return 255;
}
