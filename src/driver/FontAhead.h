#pragma once
// The #input font read on a thread of its own while the program is parsed,
// and its glyphs extracted, which the link would otherwise do first. What
// the reading says comes out where the reading in turn would have said it:
// the warnings and the failure of reading the tables when the link takes the
// font, those of extracting the glyphs when it first asks for a glyph.

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "driver/Driver.h"
#include "util/Ref.h"
#include "util/String.h"

class FontAhead {
public:
    // Starts reading fileName.
    explicit FontAhead(const util::String& fileName);
    // Waits for the reading.
    ~FontAhead();
    FontAhead(const FontAhead&) = delete;
    FontAhead& operator=(const FontAhead&) = delete;

    // Waits for the reading of fileName, prints its warnings and rethrows its
    // failure; empty when this reads another file.
    Ref<DriverFont> take(const util::String& fileName);
    // Once taken: prints the extraction's warnings and rethrows its failure,
    // the first time only.
    void extracted();

private:
    struct Said {
        std::vector<Ref<OpenType::Exception>> warnings;
        std::exception_ptr failure;
        void sayAgain();
    };
    class HeldFont;
    // Never throws.
    void readAhead();

    std::string fileName_;
    Ref<HeldFont> font_;
    Said read_;
    Said extract_;
    bool extractSaid_ = false;
    bool readWhenTaken_ = false;
    std::thread thread_;
};
