#include "driver/ReadAhead.h"

#include <ostream>

#include "source/TooManyErrorsException.h"

namespace {

// The directives run as the compile will run them, their messages unseen:
// the compile prints them in their place.
class DirectiveScan final : public SourceFile {
public:
    DirectiveScan(const util::String& fileName, const SourceText& text) : SourceFile(fileName, text) {}
    std::ostream& output() override { return quiet_; }

private:
    // Without a buffer a stream takes everything and writes nothing.
    std::ostream quiet_{nullptr};
};

}  // namespace

Ref<SourceFile> readSourceAhead(const util::String& fileName, util::String& inputName) {
    // The file is read once, here; the scan and the compile read its text.
    auto source = makeRef<SourceFile>(fileName);
    {
        DirectiveScan scan(fileName, source->text());
        try {
            while (!scan.atEnd()) scan.nextToken();
        } catch (const TooManyErrorsException&) {
            // The compile reports them.
        }
        inputName = scan.inputName();
    }
    return source;
}
