/*
 * Checks the header collection on its own. Names match without regard to case and are stored
 * lower-cased, and values lose surrounding blanks and tabs both when first set and when replaced.
 * AddValue appends to an existing entry. Lookups of absent names give an empty string, a null
 * pointer or false, and leave the caller's output argument alone.
 */
#include <gtest/gtest.h>

#include "Web.Http.Headers.h"

using Web::THttpHeaders;

TEST(HttpHeaders, NamesIgnoreCaseAndValuesAreTrimmed) {
    THttpHeaders headers;
    headers.SetValue("Content-Type", "  text/plain \t");
    EXPECT_EQ(headers.Get("CONTENT-TYPE"), "text/plain");
    EXPECT_TRUE(headers.Exists("content-type"));
    // The raw form writes name:value with no blank after the colon, ends each entry with CRLF, and
    // closes the block with one more CRLF.
    EXPECT_EQ(headers.RawWideHeaders(), "content-type:text/plain\r\n\r\n");

    headers.SetValue("CONTENT-TYPE", " application/json ");
    // Setting a name that differs only in case replaces the stored entry instead of adding a
    // second one.
    ASSERT_EQ(headers.AllHeaders().size(), 1u) << "one entry per name";
    EXPECT_EQ(headers.AllHeaders()[0].Name(), "content-type");
    EXPECT_EQ(headers.AllHeaders()[0].Value(), "application/json") << "a replaced value is trimmed too";
    const std::string* value = headers.ValueOf("Content-type");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, "application/json");
    EXPECT_EQ(headers.ValueOf("content-length"), nullptr);
}

TEST(HttpHeaders, AddValueJoinsWithCommaWithoutBlank) {
    THttpHeaders headers;
    headers.AddValue("Accept", "a/b");
    headers.AddValue("accept", "a/b");
    // Appending to an existing name joins the old and new values with a bare comma, so the two
    // "a/b" values read back as "a/b,a/b".
    EXPECT_EQ(headers.Get("accept"), "a/b,a/b");
}

TEST(HttpHeaders, EmptyNameAbsentNamesAndRemoval) {
    THttpHeaders headers;
    headers.SetValue("", "ignored");
    // An empty name is not stored, so the raw form holds only the closing CRLF.
    EXPECT_TRUE(headers.AllHeaders().empty());
    EXPECT_EQ(headers.RawWideHeaders(), "\r\n");

    std::string value = "untouched";
    // On a miss the output argument keeps its earlier value; it is written only when the name
    // exists.
    EXPECT_FALSE(headers.GetIfExists("x-missing", value));
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(headers.Get("x-missing"), "");
    headers.Remove("x-missing");

    headers.SetValue("X-One", "1");
    headers.SetValue("X-Two", "2");
    EXPECT_TRUE(headers.GetIfExists("x-one", value));
    EXPECT_EQ(value, "1");
    headers.Remove("X-ONE");
    EXPECT_FALSE(headers.Exists("x-one"));
    EXPECT_EQ(headers.Get("x-two"), "2");
    headers.Clear();
    EXPECT_TRUE(headers.AllHeaders().empty());
}
