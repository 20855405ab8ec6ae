#include <gtest/gtest.h>

#include "Base.Text.h"
#include "Base.Utf8.h"

namespace {

const std::string Mark = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

TEST(Text, AsciiCaseLeavesOtherBytesAlone) {
    EXPECT_EQ(Base::LowerCase("Content-TYPE \xC3\x84"), "content-type \xC3\x84");
    EXPECT_EQ(Base::UpperCase("insert \xC3\xA4_1"), "INSERT \xC3\xA4_1");
    EXPECT_TRUE(Base::SameText("P_1", "p_1"));
    EXPECT_FALSE(Base::SameText("\xC3\x84", "\xC3\xA4"));  // no folding beyond ASCII
    EXPECT_FALSE(Base::SameText("ab", "abc"));
    // Longer names are compared eight bytes at a time while they are spelt alike: a
    // difference is told in every place, before, across and after such a run.
    const struct {
        const char *A, *B;
        bool Same;
    } names[] = {{"ID_TRX_CORRECTION", "id_trx_correction", true},
                 {"ID_TRX_CORRECTION", "ID_TRX_CORRECTIOM", false},
                 {"ID_TRX_CORRECTION", "ID_TRX_correction", true},
                 {"ID_TRX_CORRECTION", "ID_TRX_C0RRECTION", false},
                 {"DESCRIPTION_LONG", "DESCRIPTION_LONG", true},
                 {"DESCRIPTION_Ã", "DESCRIPTION_Ã¤", false},
                 {"XESCRIPTION", "DESCRIPTION", false}};
    for (const auto& [a, b, same] : names) EXPECT_EQ(Base::SameText(a, b), same) << a << " / " << b;
}

TEST(Text, HexDigitsAndPercentEscapes) {
    const std::pair<char, int> digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'/', -1}, {':', -1}};
    for (const auto& [c, value] : digits) EXPECT_EQ(Base::HexDigitValue(c), value) << c;
    EXPECT_EQ(std::string(Base::HexDigits), "0123456789ABCDEF");

    // Escapes become bytes as they are: no UTF-8 check at this step.
    const std::pair<std::string, std::string> cases[] = {
        {"%41%62c", "Abc"}, {"%ff%", "\xFF%"}, {"%4g%4", "%4g%4"}, {"a+b", "a+b"}, {"%2F%2f", "//"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Base::PercentDecodeBytes(in), out) << in;
}

// One U+FFFD per maximal ill-formed subpart: a well-formed start cut short is one piece;
// a byte that can start nothing is a piece on its own.
TEST(Utf8, RepairReplacesEachMaximalIllFormedSubpart) {
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"\xE2\x82"
         "A",
         Mark + "A"},
        {"\xE2\x82", Mark},
        {"\xF0\x9F\x98", Mark},
        {"\xC0\xAF", Mark + Mark},
        {"\xED\xA0\x80", Mark + Mark + Mark},
        {"\xF4\x90\x80\x80", Mark + Mark + Mark + Mark},
        {"\x80\xBF"
         "x",
         Mark + Mark + "x"},
        {"a\xFF"
         "b",
         "a" + Mark + "b"},
        {std::string("\0\x7F", 2), std::string("\0\x7F", 2)},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Base::ValidUtf8(in), out) << in;
        EXPECT_EQ(Base::IsValidUtf8(in), in == out) << in;
    }
}

TEST(Utf8, HeadCountsCharactersNotBytes) {
    EXPECT_EQ(Base::Utf8Head("\xC3\xA4"
                             "bc\xE2\x82\xAC  ",
                             4),
              "\xC3\xA4"
              "bc\xE2\x82\xAC");
    EXPECT_EQ(Base::Utf8Head("ab", 5), "ab");
    EXPECT_EQ(Base::Utf8Head("ab", 0), "");
}
