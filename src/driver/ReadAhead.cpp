#include "driver/ReadAhead.h"

#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "source/TooManyErrorsException.h"

namespace {

// The directives run as the compile will run them, their messages unseen:
// the compile prints them in their place.
class DirectiveScan final : public SourceFile {
public:
    DirectiveScan(const util::String& fileName, const std::string& text)
        : SourceFile(fileName, std::make_unique<std::istringstream>(text)) {}
    std::ostream& output() override { return quiet_; }

private:
    // Without a buffer a stream takes everything and writes nothing.
    std::ostream quiet_{nullptr};
};

}  // namespace

Ref<SourceFile> readSourceAhead(const util::String& fileName, util::String& inputName) {
    std::ifstream file(fileName.c_str(), std::ios::in | std::ios::binary);
    if (!file.is_open()) throw util::String("Error: couldn't open file.");
    // A pipe gives its text once, so both readings take it from here.
    std::string text;
    std::vector<char> block(64 * 1024);
    do {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        text.append(block.data(), static_cast<std::size_t>(file.gcount()));
    } while (file);
    // A folder opens like a file and fails on reading.
    if (file.bad()) throw util::String("Error: couldn't open file.");
    {
        DirectiveScan scan(fileName, text);
        try {
            while (!scan.atEnd()) scan.nextToken();
        } catch (const TooManyErrorsException&) {
            // The compile reports them.
        }
        inputName = scan.inputName();
    }
    return makeRef<SourceFile>(fileName, std::make_unique<std::istringstream>(std::move(text)));
}
