#include "OpenType/Exception.h"

namespace OpenType {

namespace {

// Each thread's own: the font read ahead and the glyphs written on several
// threads work in scopes of their own.
std::vector<util::String>& fontStack() {
    thread_local std::vector<util::String> stack;
    return stack;
}

std::vector<util::String>& activityStack() {
    thread_local std::vector<util::String> stack;
    return stack;
}

}  // namespace

Exception::Exception(const util::String& message) : messages_{message} {
    const std::vector<util::String>& fonts = fontStack();
    // Only the innermost font matters: nested operations on other fonts
    // would otherwise bury the one that failed.
    if (!fonts.empty()) context_.push_back("Font \"" + fonts.back() + "\"");
    for (const util::String& activity : activityStack()) context_.push_back(activity);
}

util::String Exception::text() const {
    util::String result;
    for (std::size_t i = 0; i < context_.size(); ++i) {
        if (i) result += ", ";
        result += context_[i];
    }
    result += ": ";
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        if (i) result += "; ";
        result += messages_[i];
    }
    result += ".";
    return result;
}

const char* Exception::what() const noexcept {
    try {
        what_ = text().toStd();
    } catch (...) {
        return "OpenType::Exception";
    }
    return what_.c_str();
}

void ErrorContext::pushFont(const util::String& name) { fontStack().push_back(name); }

void ErrorContext::popFont() {
    if (!fontStack().empty()) fontStack().pop_back();
}

void ErrorContext::pushActivity(const util::String& text) { activityStack().push_back(text); }

void ErrorContext::popActivity() {
    if (!activityStack().empty()) activityStack().pop_back();
}

const std::vector<util::String>& ErrorContext::fonts() { return fontStack(); }

const std::vector<util::String>& ErrorContext::activities() { return activityStack(); }

util::String hexText(std::uint32_t value) { return util::String::fromUnsigned(value, 16); }

util::String decimalText(std::int64_t value) { return util::String::fromInt(value, 10); }

}  // namespace OpenType
