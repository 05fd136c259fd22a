/*
 * Checks how an error's text is put together from the font and activity scopes open when it is
 * created, and how numbers are formatted for such messages. Scopes push onto shared stacks and pop
 * on destruction, so the nesting of blocks in each test decides the expected text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "OpenType/Exception.h"

using namespace OpenType;

TEST(Exception, TextJoinsContextAndMessages) {
    // With no scope open the context is empty, yet the colon and the closing full stop remain.
    EXPECT_EQ(Exception("Oops").text(), ": Oops.");
    EXPECT_TRUE(Exception("Oops").context().empty());
    {
        FontScope font("a.ttf");
        ActivityScope activity("extracting 'head' table");
        Exception e("Invalid magic number: " + hexText(0x5F0F3CF6));
        EXPECT_EQ(e.text(), "Font \"a.ttf\", extracting 'head' table: Invalid magic number: 5F0F3CF6.");
        EXPECT_STREQ(e.what(), "Font \"a.ttf\", extracting 'head' table: Invalid magic number: 5F0F3CF6.");
        ASSERT_EQ(e.messages().size(), 1u);
    }
    {
        // Braces are needed: with parentheses this would declare a function. An absent name still
        // prints as an empty pair of quotes.
        FontScope unnamed{util::String()};
        EXPECT_EQ(Exception("x").text(), "Font \"\": x.");
    }
}

TEST(Exception, NestedOperationsShowInnermostFontAndAllActivities) {
    FontScope outer("outer.ttf");
    ActivityScope first("reading from file");
    FontScope inner("inner.ttf");
    ActivityScope second("creating 'gasp' table");
    // Only the innermost font is named, but the activities are listed from the outermost inwards.
    EXPECT_EQ(Exception("Bad").text(), "Font \"inner.ttf\", reading from file, creating 'gasp' table: Bad.");
}

TEST(ErrorContext, ScopesRestoreStacksWhenAnExceptionPasses) {
    // The stacks outlive a single test, so a scope left behind by an earlier one would show here.
    ASSERT_TRUE(ErrorContext::fonts().empty());
    ASSERT_TRUE(ErrorContext::activities().empty());
    FontScope kept("kept.ttf");
    try {
        FontScope font("f.ttf");
        ActivityScope activity("writing tables to file \"o.ttf\"");
        ActivityScope nested("inner step");
        throw Exception("Could not write file");
    } catch (const Exception& e) {
        // The inner scopes are already destroyed when the handler runs, so the text must rest on
        // context captured at construction.
        EXPECT_EQ(e.text(), "Font \"f.ttf\", writing tables to file \"o.ttf\", inner step: Could not write file.");
    }
    ASSERT_EQ(ErrorContext::fonts().size(), 1u);
    EXPECT_EQ(ErrorContext::fonts().back(), "kept.ttf");
    EXPECT_TRUE(ErrorContext::activities().empty());
}

TEST(Exception, CanBeHeldThroughRef) {
    Ref<Exception> warning;
    {
        ActivityScope activity("reading");
        warning = makeRef<Exception>("Gap");
    }
    // The activity has ended and the reference is now to the base class; neither may change the
    // text.
    Ref<util::Object> base = warning;
    EXPECT_EQ(base.as<Exception>()->text(), "reading: Gap.");
}

TEST(NumberText, HexIsUpperCaseWithoutPrefixOrLeadingZerosAndDecimalIsSigned) {
    EXPECT_EQ(hexText(0x5F0F3CF5), "5F0F3CF5");
    EXPECT_EQ(hexText(0x00005000), "5000");
    EXPECT_EQ(hexText(0), "0");
    EXPECT_EQ(hexText(0xFFFFFFFF), "FFFFFFFF");
    EXPECT_EQ(decimalText(-3), "-3");
    EXPECT_EQ(decimalText(0), "0");
    // This value has no positive counterpart in 64 bits, so plain signed negation would overflow.
    EXPECT_EQ(decimalText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    // The largest unsigned 32-bit number must not be narrowed, which would print it as -1.
    EXPECT_EQ(decimalText(4294967295), "4294967295");
}
