#include "driver/FontAhead.h"

#include <cstdint>

#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "util/Parallel.h"
#include "util/Pool.h"

// Keeps the warnings while it is read ahead; prints them as the driver's
// font does once taken.
class FontAhead::HeldFont : public DriverFont {
public:
    void warning(const Ref<OpenType::Exception>& warning) override {
        if (said_)
            said_->warnings.push_back(warning);
        else
            DriverFont::warning(warning);
    }
    void sayTo(Said* said) { said_ = said; }

private:
    Said* said_ = nullptr;
};

FontAhead::FontAhead(const util::String& fileName) : fileName_(fileName.toStd()) {
    // The thread makes everything it reads from the name alone, so that it
    // shares no counted object with the parsing thread.
    thread_ = util::startThread([this] {
        util::pool::adoptSpare();
        readAhead();
        util::pool::donate();
        // The font is ready long before the source is read, and the threads
        // that will write it take a while to start.
        try {
            util::startWorkThreads();
        } catch (...) {  // they start when first needed, or the work goes on without them
        }
    });
    // Without a thread of its own the font is read where it is taken.
    readWhenTaken_ = !thread_.joinable();
}

// Nothing may leave a thread: every failure is kept and said where the
// reading in order would have met it.
void FontAhead::readAhead() {
    Ref<HeldFont> font;
    try {
        font = makeRef<HeldFont>();
        font->sayTo(&read_);
        font->read(util::String(fileName_.c_str()));
    } catch (...) {
        read_.failure = std::current_exception();
    }
    if (read_.failure) {
        if (font) font->sayTo(nullptr);
        font_ = font;
        return;
    }
    font->sayTo(&extract_);
    try {
        if (font->glyphCount() != 0) font->glyph(0);
    } catch (...) {
        extract_.failure = std::current_exception();
    }
    // The link asks every composite for its points. A composite that
    // cannot tell is left as it was, to fail where it is asked.
    if (!extract_.failure)
        for (std::uint32_t i = 0, n = font->glyphCount(); i < n; ++i) {
            try {
                const Ref<OpenType::Glyph> glyph = font->glyph(static_cast<std::uint16_t>(i));
                if (glyph->isComposite()) glyph->pointCount();
            } catch (...) {
            }
        }
    font->sayTo(nullptr);
    font_ = font;
}

FontAhead::~FontAhead() {
    if (thread_.joinable()) thread_.join();
}

void FontAhead::Said::sayAgain() {
    const std::vector<Ref<OpenType::Exception>> said = std::move(warnings);
    warnings.clear();
    const std::exception_ptr failed = failure;
    failure = nullptr;
    for (const Ref<OpenType::Exception>& warning : said) DriverFont::print(*warning);
    if (failed) std::rethrow_exception(failed);
}

Ref<DriverFont> FontAhead::take(const util::String& fileName) {
    if (thread_.joinable()) thread_.join();
    if (fileName.view() != fileName_) return {};
    if (readWhenTaken_) {
        readWhenTaken_ = false;
        readAhead();
    }
    read_.sayAgain();
    return font_;
}

void FontAhead::extracted() {
    if (extractSaid_) return;
    extractSaid_ = true;
    extract_.sayAgain();
}
