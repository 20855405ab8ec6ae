// The identity map's keys: one form, "Class:identifier", however the key is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Orm.Engine.ObjectMap.h"

using namespace Orm;

namespace {

// Builds a class description that has only its name set. That is all the keys below need.
Base::TRttiClass ClassNamed(std::string name) {
    Base::TRttiClass clazz;
    clazz.Name = std::move(name);
    return clazz;
}

}  // namespace

// The cases cover each kind of identifier: int32, a negative value, an int64 too large for int32,
// the lowest int64, text, and an empty TValue, which leaves nothing after the colon. The long
// class name repeats the number and text cases.
TEST(ObjectMapKey, WritesClassAndIdentifierForEveryKindOfIdentifier) {
    const Base::TRttiClass shortName = ClassNamed("TTRX_DEP");
    // Long enough that the name and the digits no longer fit the short key's room.
    const std::string longText(70, 'L');
    const Base::TRttiClass longName = ClassNamed(longText);
    // The lowest int64 has the longest decimal text: a sign and nineteen digits.
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    const struct {
        const Base::TRttiClass& Class;
        Base::TValue Id;
        std::string Expected;
    } cases[] = {
        {shortName, int32_t{5}, "TTRX_DEP:5"},
        {shortName, int32_t{-17}, "TTRX_DEP:-17"},
        {shortName, int64_t{9000000000}, "TTRX_DEP:9000000000"},
        {shortName, lowest, "TTRX_DEP:" + std::to_string(lowest)},
        {shortName, std::string("A-7"), "TTRX_DEP:A-7"},
        {shortName, Base::TValue(), "TTRX_DEP:"},
        {longName, int32_t{42}, longText + ":42"},
        {longName, lowest, longText + ":" + std::to_string(lowest)},
        {longName, std::string("x"), longText + ":x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TObjectMap::KeyOf(c.Class, c.Id), c.Expected);
    }
}

// The same number 12, given as int32, as int64 or as the text "12", gives one key. So Find reaches
// the one stored entry. The same number under another class name misses.
TEST(ObjectMapKey, AWholeNumberAndItsTextFindTheSameEntry) {
    const Base::TRttiClass clazz = ClassNamed("TCustomer");
    TObjectMap map;
    Base::TObject entity;
    map.Add(TObjectMap::KeyOf(clazz, int32_t{12}), entity);
    // ASSERT stops the test here on a miss, so the dereference on the next line never sees a null
    // pointer.
    ASSERT_NE(map.Find(TObjectMap::KeyOf(clazz, int64_t{12})), nullptr);
    EXPECT_EQ(map.Find(TObjectMap::KeyOf(clazz, std::string("12")))->Entity, &entity);
    EXPECT_EQ(map.Find(TObjectMap::KeyOf(ClassNamed("TOther"), int32_t{12})), nullptr);
}
