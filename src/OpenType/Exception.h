#pragma once
// The font side's error: a description of what was going on (font, activity)
// and the message proper. Thrown by value for errors; handed as
// Ref<Exception> to a font's warning hook for problems that do not stop work.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "util/Ref.h"
#include "util/String.h"

namespace OpenType {

class Exception : public util::Object, public std::exception {
public:
    // Takes its context from the current ErrorContext.
    explicit Exception(const util::String& message);

    const std::vector<util::String>& context() const { return context_; }
    const std::vector<util::String>& messages() const { return messages_; }

    // Context joined by ", ", then ": ", messages joined by "; ", then ".".
    util::String text() const;
    const char* what() const noexcept override;

private:
    std::vector<util::String> context_;
    std::vector<util::String> messages_;
    mutable std::string what_;
};

// The process-wide record of font operations in progress, from which every
// Exception takes its context.
class ErrorContext {
public:
    // The name may be absent when the font has not been named yet.
    static void pushFont(const util::String& name);
    static void popFont();
    static void pushActivity(const util::String& text);
    static void popActivity();

    static const std::vector<util::String>& fonts();
    static const std::vector<util::String>& activities();
};

// Keep the stacks balanced on every way out, exceptions included.
class FontScope {
public:
    explicit FontScope(const util::String& name) { ErrorContext::pushFont(name); }
    ~FontScope() { ErrorContext::popFont(); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};

class ActivityScope {
public:
    explicit ActivityScope(const util::String& text) { ErrorContext::pushActivity(text); }
    ~ActivityScope() { ErrorContext::popActivity(); }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;
};

// Numbers in font messages: upper-case hexadecimal without prefix or leading
// zeros, and signed decimal.
util::String hexText(std::uint32_t value);
util::String decimalText(std::int64_t value);

}  // namespace OpenType
