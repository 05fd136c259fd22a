// Orvane-studio, which Orvane --studio runs: see Studio.h.
#include <signal.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "studio/server/Options.h"
#include "studio/server/Studio.h"

// Turns the command line into options, makes sure the named file can be read as a regular file,
// settles the signals, and hands a compiler and a renderer to serve, whose result becomes the exit
// status. A missing --studio ends with 2, every other refusal or escaped exception with 255, and
// the messages go to standard output.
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
        // With the error code passed, a failed lookup yields false instead of throwing, so a
        // missing path gets its own message; a directory is told it is not a regular file.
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
        // Writing to a pipe or socket whose reader has gone then fails with EPIPE instead of
        // ending the process.
        signal(SIGPIPE, SIG_IGN);

        // The link names the running binary whatever the working directory: /opt/a/Orvane-studio
        // leads to /opt/a/Orvane. A successful call clears failed, so an earlier error cannot
        // force the argv[0] fallback.
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
        const std::filesystem::path folder = failed ? std::filesystem::path(argv[0]).parent_path() : self.parent_path();
        // The font is written by the compile command itself.
        std::vector<std::string> command = {(folder / "Orvane").string()};
        // The same two settings go to makeCompilerInMemory below, so both compiles agree.
        if (options.optimise) command.push_back("-o");
        if (options.keep) command.push_back("-k");
        command.push_back(options.file);
        std::unique_ptr<studio::ProgramCompiler> compiler =
            options.isFont ? studio::makeFontOpener(options.file)
                           : studio::makeCompilerInMemory(options.file, options.optimise, options.keep,
                                                          [command](std::string& output) {
                                                              return studio::runProgram(command, output, 120);
                                                          });
        return studio::serve(options, std::move(compiler), studio::makeFreeTypeRenderer());
    } catch (const std::exception& e) {
        std::cout << "Fatal error: " << e.what() << "." << std::endl;
    } catch (...) {
        std::cout << "Fatal error: unexpected exception." << std::endl;
    }
    // Reached only from the handlers above.
    return 255;
}
