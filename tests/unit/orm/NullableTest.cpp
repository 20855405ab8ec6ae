/*
 * Checks Nullable<T> through its operators. Equality treats null as a value of its own, equal only
 * to another null. Ordering compares the held values and throws ENullValueException when either
 * side is null. Converting a null throws ENullConvertException, whose message names the target
 * type. Assigning SNull empties a Nullable that held a value.
 */
#include <gtest/gtest.h>

#include "Orm.Types.Nullable.h"

using Orm::Nullable;
using Orm::SNull;

namespace {

// Converts through static_cast<T>. It returns the exception's message, or "no exception" when
// nothing throws, so a missing throw shows up as a mismatched message text.
template <class T>
std::string ConvertMessage(const Nullable<T>& value) {
    try {
        static_cast<void>(static_cast<T>(value));
    } catch (const Orm::ENullConvertException& e) {
        EXPECT_EQ(e.ClassName(), "ENullConvertException");
        return e.Message();
    }
    return "no exception";
}

}  // namespace

TEST(Nullable, EqualityTreatsNullAsItsOwnValue) {
    // null1 is default-constructed and null2 is built from SNull, so both start empty. zero holds
    // 0, which is a value and not null.
    const Nullable<int32_t> null1, null2 = SNull, zero = 0, five = Nullable<int32_t>::Create(5);
    EXPECT_TRUE(null1 == null2);
    EXPECT_FALSE(null1 == zero);
    EXPECT_TRUE(null1 != zero);
    EXPECT_TRUE(five == 5);
    EXPECT_TRUE(5 == five);
    EXPECT_FALSE(five != 5);
    // Comparing held strings is case-sensitive, so "Abc" and "abc" differ.
    EXPECT_FALSE(Nullable<std::string>(std::string("Abc")) == Nullable<std::string>(std::string("abc")));
}

TEST(Nullable, OrderingComparesValuesAndRefusesNull) {
    const Nullable<double> one = 1.0, two = 2.0, null;
    EXPECT_TRUE(one < two);
    EXPECT_TRUE(two >= one);
    EXPECT_TRUE(one <= one);
    EXPECT_FALSE(one > two);
    // The unary + turns each captureless lambda into a plain function pointer. Both then share one
    // type and can sit in one initializer list.
    for (const auto& compare : {+[](const Nullable<double>&a, const Nullable<double>&b) { return a < b; },
                                +[](const Nullable<double>&a, const Nullable<double>&b) { return a >= b; }}) {
        try {
            // The null operand is on the left here and on the right in the second check, so both
            // sides are covered.
            compare(null, one);
            ADD_FAILURE() << "no exception";
        } catch (const Orm::ENullValueException& e) {
            EXPECT_EQ(e.Message(), "Nullable: Cannot operate with SNull value.");
        }
        EXPECT_THROW(compare(one, null), Orm::ENullValueException);
    }
}

TEST(Nullable, ConvertingNullNamesTheType) {
    EXPECT_EQ(ConvertMessage(Nullable<int32_t>()), "Nullable: Cannot convert SNull into Integer.");
    EXPECT_EQ(ConvertMessage(Nullable<double>()), "Nullable: Cannot convert SNull into Double.");
    EXPECT_EQ(ConvertMessage(Nullable<std::string>()), "Nullable: Cannot convert SNull into string.");
    // A Nullable that holds a value converts to that value without throwing.
    EXPECT_EQ(static_cast<int32_t>(Nullable<int32_t>(7)), 7);
    // Seen through Base::Exception, the convert exception is also an EOrmBaseException.
    EXPECT_TRUE(dynamic_cast<const Orm::EOrmBaseException*>(
                    &static_cast<const Base::Exception&>(Orm::ENullConvertException("Integer"))) != nullptr);
}

TEST(Nullable, AssigningSNullClears) {
    Nullable<int32_t> value = 3;
    value = SNull;
    EXPECT_TRUE(value.IsNull());
    // Value() on an emptied Nullable throws the same exception as a cast does.
    EXPECT_THROW(static_cast<void>(value.Value()), Orm::ENullConvertException);
}
