#pragma once
// Runs of the real executable in a scratch folder of their own, so that file
// names in the expected output stay short and relative.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "validation/Validate.h"

struct Outcome {
    std::string output;
    int status;
};

class DriverCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart.
        folder = std::filesystem::temp_directory_path() / ("orvane_driver_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that does not exist reads as an empty string, the same as an empty file.
    std::string read(const std::string& name) const {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The files of the scratch folder, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // limits: shell commands run first, such as "ulimit -f 64 && ", for a
    // run under limits of its own.
    Outcome orvane(const std::vector<std::string>& arguments, const std::string& limits = "") {
        std::string command = "cd " + validation::shellQuoted(folder.string()) + " && " + limits + ORVANE_BINARY;
        for (const auto& argument : arguments) command += ' ' + validation::shellQuoted(argument);
        Outcome run{"", -1};
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return run;
        char block[4096];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) run.output.append(block, n);
        int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
        return run;
    }

    // Runs the executable in a child of its own with its output thrown
    // away: the status and the most memory it held at once, in kilobytes.
    struct Footprint {
        int status;
        long peakKilobytes;
    };
    Footprint footprint(const std::vector<std::string>& arguments) {
        std::vector<std::string> words = {ORVANE_BINARY};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string where = folder.string();
        // The child only calls what is safe after a fork, so its
        // environment is made here.
        std::vector<std::string> variables;
        for (char** v = environ; *v; ++v)
            if (std::string_view(*v).rfind("ASAN_OPTIONS=", 0) != 0) variables.push_back(*v);
#ifdef ORVANE_SANITIZE
        // Freed memory waits in the sanitizer's quarantine, a quarter of a
        // gigabyte by default, which would be measured as held.
        const char* options = std::getenv("ASAN_OPTIONS");
        variables.push_back("ASAN_OPTIONS=" + std::string(options ? options : "") + ":quarantine_size_mb=1");
#else
        if (const char* options = std::getenv("ASAN_OPTIONS")) variables.push_back("ASAN_OPTIONS=" + std::string(options));
#endif
        std::vector<char*> environment;
        for (std::string& variable : variables) environment.push_back(variable.data());
        environment.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null < 0 || ::chdir(where.c_str()) != 0) ::_exit(126);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execve(argv[0], argv.data(), environment.data());
            ::_exit(127);
        }
        Footprint run{-1, 0};
        int status = 0;
        struct rusage usage {};
        if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return run;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
        run.peakKilobytes = usage.ru_maxrss;
        return run;
    }

    std::filesystem::path folder;
};
