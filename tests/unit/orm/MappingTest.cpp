/*
 * Tests how TMappingExplorer turns class attributes registered through TClassBuilder into tables,
 * columns, ids and sequences. It also covers reading and writing member values, snapshots for
 * change detection, field types derived from member types, mapping errors, and the manager that
 * shares one explorer per model name. The small test classes register themselves while
 * namespace-scope constants are initialised, so they exist before any test asks the Default
 * explorer about them. TTRX_DEP comes from EntitiesUnit and serves as the fully mapped entity.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Base.Rtti.Builder.h"
#include "EntitiesUnit.h"
#include "Orm.Mapping.Exceptions.h"
#include "Orm.Mapping.Explorer.h"

using Base::TRttiRegistry;
using Base::TValue;
using Orm::Column;
using Orm::TColumnProp;
using Orm::TMappingExplorer;
using namespace Orm;

namespace {

// Small entities that show one mapping rule or one mapping error each.
struct TPoint {
    // A record member that TBroken carries to provoke the unsupported-type error.
    int X = 0;
};

class TCoded : public Base::TObject {
public:
    std::string FCode;
    std::string FNote;
    // Registered as a field without a Column attribute, so it is never persisted.
    int32_t FUnmapped = 0;
};

// Three members on one column: its state is remembered once, under the first of them.
class TNamesakes : public Base::TObject {
public:
    std::string FCode = "c";
    std::string FCopy = "c";
    std::string FNote = "n";
    // FCode, FCopy and FLast all map to column CODE and FNote to NOTE; the initial values are what
    // the snapshot tests read back.
    std::string FLast = "c";
};

class TBroken : public Base::TObject {
public:
    int32_t FA = 0;
    // A record type used as a member, which the mapping rejects once it carries a Column.
    TPoint FPoint;
};

}  // namespace

template <>
struct Base::TTypeTraits<TPoint> {
    // Gives TPoint a registry name and the Record kind, so the explorer can name it in its error
    // message.
    static TRttiType Make() { return NamedType("TPoint", "MappingTest.TPoint", TTypeKind::Record); }
};

namespace {

// Two Table attributes are declared, and the tests expect the later one, CODED in schema S. The Id
// with TIdGenerator::None makes the string FCode a user-assigned id, and NOTE is declared
// NoUpdate.
const Base::TRttiClass& Coded =
    TRttiRegistry::Instance().Register(Base::TClassBuilder<TCoded>("MappingTest", "TCoded")
                                           .Attribute(Orm::Entity())
                                           .Attribute(Orm::Table("FIRST"))
                                           .Attribute(Orm::Table("CODED", "S"))
                                           .Attribute(Orm::Id("FCode", Orm::TIdGenerator::None))
                                           .Field("FCode", &TCoded::FCode, {Column("CODE", {})})
                                           .Field("FNote", &TCoded::FNote, {Column("NOTE", {TColumnProp::NoUpdate})})
                                           .Field("FUnmapped", &TCoded::FUnmapped)
                                           .Build());

const Base::TRttiClass& Namesakes =
    TRttiRegistry::Instance().Register(Base::TClassBuilder<TNamesakes>("MappingTest", "TNamesakes")
                                           .Attribute(Orm::Entity())
                                           .Attribute(Orm::Table("NAMESAKES"))
                                           .Attribute(Orm::Id("FCode", Orm::TIdGenerator::None))
                                           .Field("FCode", &TNamesakes::FCode, {Column("CODE", {})})
                                           .Field("FCopy", &TNamesakes::FCopy, {Column("CODE", {})})
                                           .Field("FNote", &TNamesakes::FNote, {Column("NOTE", {})})
                                           .Field("FLast", &TNamesakes::FLast, {Column("CODE", {})})
                                           .Build());

// The same class described several times, each with one mistake.
const Base::TRttiClass& RegisterBroken(const std::string& name, Base::TAttributes classAttributes,
                                       Base::TAttributes pointAttributes, Base::TAttributes aAttributes = {}) {
    // Each variant is an Entity plus its own class attributes. FA receives aAttributes and FPoint
    // receives pointAttributes, and the name tells the variants apart in the expected messages.
    auto builder = Base::TClassBuilder<TBroken>("MappingTest", name).Attribute(Orm::Entity());
    for (auto& a : classAttributes) {
        builder.Attribute(std::move(a));
    }
    return TRttiRegistry::Instance().Register(builder.Field("FA", &TBroken::FA, std::move(aAttributes))
                                                  .Field("FPoint", &TBroken::FPoint, std::move(pointAttributes))
                                                  .Build());
}

// The lookup result is dereferenced without a check, so EntitiesUnit must have registered TTRX_DEP
// beforehand.
const Base::TRttiClass& Trx() { return *TRttiRegistry::Instance().FindClass("EntitiesUnit.TTRX_DEP"); }

template <class E, class F>
std::string MessageOf(F action) {
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    }
    // Returning text instead of throwing lets the comparison fail with a readable message.
    return "no exception";
}

}  // namespace

TEST(Mapping, TransactionEntityColumnsFollowDeclarationOrder) {
    const TMappingExplorer& explorer = TMappingExplorer::Default();
    const Orm::TMetaEntity* entity = explorer.GetEntity(&Trx());
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->Name, "EntitiesUnit.TTRX_DEP");
    const struct {
        const char* name;
        TFieldType type;
        int32_t length;
        bool required;
    } expected[] = {
        {"ID", ftInteger, 0, true},
        {"PRICE_VAL", ftFloat, 0, true},
        {"DATE_TRX", ftDateTime, 0, true},
        {"EMAIL", ftString, 60, true},
        {"DESCRIPTION", ftString, 100, false},
        {"CHANNEL", ftString, 10, false},
        {"ID_TRX_CORRECTION", ftInteger, 0, false},
    };
    // The seven columns come back in declaration order; length is 0 for non-string columns.
    const auto& columns = explorer.GetColumns(Trx(), true, true);
    ASSERT_EQ(columns.size(), std::size(expected));
    for (size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(columns[i]->Name, expected[i].name);
        EXPECT_EQ(columns[i]->FieldType, expected[i].type);
        EXPECT_EQ(columns[i]->Length, expected[i].length);
        EXPECT_EQ(columns[i]->Properties.Has(TColumnProp::Required), expected[i].required);
        EXPECT_EQ(columns[i]->DeclaringClass, &Trx());
        EXPECT_FALSE(columns[i]->IsForeign || columns[i]->Compound || columns[i]->IsLazy);
    }
    // Equal lists mean no column is inherited.
    EXPECT_EQ(entity->DeclaredColumns, entity->AllColumns);
    // The member behind ID_TRX_CORRECTION is a Nullable whose underlying type is reported as
    // Integer.
    EXPECT_TRUE(columns[6]->Optimization->IsNullable());
    EXPECT_EQ(columns[6]->Optimization->RealType().Name, "Integer");
    EXPECT_EQ(explorer.GetClassStateMembers(Trx(), true, true).size(), 7u);

    EXPECT_EQ(explorer.GetTable(&Trx()).Name, "TRX_DEP");
    EXPECT_EQ(explorer.GetTable(&Trx()).Schema, "");
    const Orm::TMetaId& id = explorer.GetId(&Trx());
    // The id is the single ID column; it is generated, so it is not user-assigned.
    EXPECT_EQ(id.Columns, std::vector<const Orm::TColumn*>{columns[0]});
    EXPECT_TRUE(id.IsAutoGenerated());
    EXPECT_FALSE(id.IsUserAssignedId());
    // Generated ids use sequence GEN_TRX_DEP_ID starting at 1 with step 1.
    const Orm::TSequence* sequence = explorer.GetSequence(Trx(), true);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->SequenceName, "GEN_TRX_DEP_ID");
    EXPECT_EQ(sequence->InitialValue, 1);
    EXPECT_EQ(sequence->Increment, 1);
    EXPECT_TRUE(explorer.IsMapped(Trx()));
}

TEST(Mapping, DeclarationRulesForTablesIdsAndDefaults) {
    const TMappingExplorer& explorer = TMappingExplorer::Default();
    EXPECT_EQ(explorer.GetTable(&Coded).Name, "CODED");  // the last Table declaration wins
    EXPECT_EQ(explorer.GetTable(&Coded).Schema, "S");
    // Id generator None means no sequence.
    EXPECT_FALSE(explorer.HasSequence(Coded, true));
    EXPECT_TRUE(explorer.GetId(&Coded).IsUserAssignedId());
    const auto& columns = explorer.GetColumns(Coded, false, false);
    // FUnmapped is dropped, leaving FCode and FNote; NOTE has no declared length and gets 255.
    ASSERT_EQ(columns.size(), 2u);  // a member without a column is not persisted
    EXPECT_EQ(columns[1]->Length, 255);
    // Column names match regardless of case.
    EXPECT_EQ(explorer.GetColumnByName(Coded, "note").Name, "NOTE");

    TCoded coded;
    // For a string id, the empty string counts as a null id.
    EXPECT_TRUE(explorer.IsIdNull(Coded, TValue("")));
    EXPECT_FALSE(explorer.IsIdNull(Coded, TValue("X1")));
    coded.FCode = "X1";
    EXPECT_TRUE(explorer.HasIdValue(coded));
}

TEST(Mapping, PropertyNamesResolveThroughTheFieldPrefix) {
    const TMappingExplorer& explorer = TMappingExplorer::Default();
    for (const char* name : {"ID", "id", "FID"}) {
        // Property lookup ignores case and also accepts the member name with its F prefix.
        EXPECT_EQ(explorer.GetColumnByPropertyName(Trx(), name).Name, "ID") << name;
    }
    EXPECT_EQ(explorer.GetColumnByPropertyName(Trx(), "price_val").Name, "PRICE_VAL");
    // A partial name does not match. The Find form returns nullptr where the Get form throws.
    EXPECT_EQ(explorer.FindColumnByPropertyName(Trx(), "ID_TRX"), nullptr);
    EXPECT_EQ(MessageOf<Orm::EPropertyNotFound>([&] { explorer.GetColumnByPropertyName(Trx(), "Amount"); }),
              "Property \"Amount\" not found on class \"TTRX_DEP\".");
    // GetColumnByName matches column names only, so the member name FID is rejected there.
    EXPECT_EQ(MessageOf<Orm::EColumnNotFound>([&] { explorer.GetColumnByName(Trx(), "FID"); }),
              "Column \"FID\" not found on class \"TTRX_DEP\".");
}

TEST(Mapping, MemberAndDatabaseValues) {
    const TMappingExplorer& explorer = TMappingExplorer::Default();
    App::TTRX_DEP trx;
    const Orm::TColumn& channel = explorer.GetColumnByName(Trx(), "CHANNEL");
    const Orm::TColumn& correction = explorer.GetColumnByName(Trx(), "ID_TRX_CORRECTION");

    EXPECT_TRUE(trx.DESCRIPTION().IsNull() && trx.CHANNEL().IsNull() && trx.ID_TRX_CORRECTION().IsNull());
    // A null Nullable member reads back as an empty TValue.
    EXPECT_TRUE(explorer.GetColumnDbValue(trx, channel).IsEmpty());
    explorer.SetColumnDbValue(trx, channel, "web");
    EXPECT_EQ(trx.CHANNEL(), Orm::Nullable<std::string>(std::string("web")));
    // Writing an empty TValue sets the Nullable back to null.
    explorer.SetColumnDbValue(trx, channel, TValue());
    EXPECT_TRUE(trx.CHANNEL().IsNull());
    // A 64-bit value is converted into the Nullable integer member.
    explorer.SetColumnDbValue(trx, correction, int64_t{9});
    EXPECT_EQ(trx.ID_TRX_CORRECTION(), 9);

    EXPECT_FALSE(explorer.HasIdValue(trx));
    explorer.SetIdValue(trx, int64_t{5});  // a sequence value arrives as a 64-bit integer
    EXPECT_EQ(trx.ID(), 5);
    EXPECT_TRUE(explorer.HasIdValue(trx));
    EXPECT_EQ(explorer.GetIdValue(trx), TValue(5));

    // A value that cannot convert throws with the class, column, member and value on separate CR
    // LF lines.
    EXPECT_EQ(MessageOf<Orm::EDBToObjectConvertFail>(
                  [&] { explorer.SetColumnDbValue(trx, explorer.GetColumnByName(Trx(), "ID"), "five"); }),
              "Could not convert database value to object member. \r\nClass name: TTRX_DEP\r\nColumn name: ID\r\n"
              "Attribute name: FID\r\nDatabase value: five");
    // IsIdNull converts the value to the id's type first. "abc" fails to convert, while "0" and
    // 0.0 both convert to zero, which counts as a null integer id.
    EXPECT_EQ(MessageOf<Orm::EIdValueConvertFail>([&] { explorer.IsIdNull(Trx(), "abc"); }),
              "Could not check/convert Id for null values. \r\nClass name: TTRX_DEP\r\nColumn name: ID\r\n"
              "Attribute name: FID\r\nDatabase value: abc");
    EXPECT_TRUE(explorer.IsIdNull(Trx(), "0"));
    EXPECT_TRUE(explorer.IsIdNull(Trx(), 0.0));
}

TEST(Mapping, ChangeDetectionAndCopy) {
    const TMappingExplorer& explorer = TMappingExplorer::Default();
    App::TTRX_DEP trx;
    trx.SetID(5);
    trx.SetEMAIL("a@b.c");
    // Remembered in column order: ID, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, CHANNEL, ...
    const auto remembered = [](const Orm::TColumnValues& values) {
        // Counts the engaged optional entries, meaning the columns that have a remembered value.
        return std::count_if(values.begin(), values.end(), [](const auto& value) { return value.has_value(); });
    };
    Orm::TColumnValues old;
    explorer.GetColumnValues(trx, old);
    // All seven are remembered even when a member is null; DESCRIPTION at index 4 holds an empty
    // value.
    EXPECT_EQ(remembered(old), 7);
    EXPECT_EQ(old[3]->As<std::string>(), "a@b.c");
    EXPECT_TRUE(old[4]->IsEmpty());

    old[0] = int64_t{5};  // an integer remembered as 64 bits is still the same value
    old[5].reset();       // a column not remembered counts as changed
    trx.SetEMAIL("x@y.z");
    // The stale entry must vanish, because the output is replaced rather than appended.
    std::vector<std::string> changed{"stale"};
    explorer.UpdateChangedColumns(trx, old, changed);
    // ID compares equal despite its 64-bit form, EMAIL changed, and CHANNEL was not remembered.
    // Names come back in column order.
    EXPECT_EQ(changed, (std::vector<std::string>{"EMAIL", "CHANNEL"}));

    Orm::TColumnValues only;
    // The member name is matched case-insensitively; only its slot is filled, and it stays at its
    // column index 3 of seven.
    explorer.GetColumnValues(trx, only, "femail");
    EXPECT_EQ(remembered(only), 1);
    EXPECT_EQ(only[3]->As<std::string>(), "x@y.z");

    App::TTRX_DEP copy;
    // A fresh copy differs in ID and EMAIL; after CopyFieldValues it matches until DESCRIPTION is
    // changed.
    EXPECT_TRUE(explorer.ObjectChanged(trx, copy));
    explorer.CopyFieldValues(trx, copy);
    EXPECT_FALSE(explorer.ObjectChanged(trx, copy));
    copy.SetDESCRIPTION(std::string("d"));
    EXPECT_TRUE(explorer.ObjectChanged(trx, copy));
    // One value comes back for each of the seven mapped members.
    EXPECT_EQ(explorer.GetMemberValues(copy).size(), 7u);
}

TEST(Mapping, ColumnsOfOneNameAreRememberedOnce) {
    const TMappingExplorer& explorer = TMappingExplorer::Default();
    // All four members are listed as columns even though three share CODE.
    ASSERT_EQ(explorer.GetColumns(Namesakes, true, true).size(), 4u);
    TNamesakes entity;
    // The member asked for, and the positions remembered: the first member of a column
    // holds its state, unless only a later one is asked for.
    const std::vector<std::pair<std::string, std::vector<size_t>>> cases = {
        {"", {0, 2}}, {"FCopy", {1}}, {"flast", {3}}, {"FNote", {2}}};
    for (const auto& [member, expected] : cases) {
        // Starting with one stale entry checks that the vector is rebuilt to four slots, not
        // extended.
        Orm::TColumnValues values{TValue("stale")};
        explorer.GetColumnValues(entity, values, member);
        ASSERT_EQ(values.size(), 4u) << member;
        std::vector<size_t> remembered;
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i]) remembered.push_back(i);
        }
        EXPECT_EQ(remembered, expected) << member;
    }
}

// A snapshot may start from values already at hand: those a member holds as they are are
// kept, the rest are read from the entity, and a later column of a name remembered is dropped.
TEST(Mapping, SnapshotsKeepValuesTheMembersHoldAsTheyAre) {
    const TMappingExplorer& explorer = TMappingExplorer::Default();
    const auto member = [&](std::string_view property) -> const Orm::TRttiOptimization& {
        // The optimization record of the member that backs the named property's column.
        return *explorer.GetColumnByPropertyName(Trx(), property).Optimization;
    };
    const struct {
        const char* property;
        TValue value;
        bool heldAsIs;
    } cases[] = {
        {"ID", int32_t{5}, true},
        {"ID", int64_t{5}, false},  // stored as 32 bits
        {"ID", TValue(), false},    // stored as 0
        {"PRICE_VAL", 1.5, true},
        {"PRICE_VAL", int32_t{1}, false},
        {"DATE_TRX", Base::TDateTime(45000.5), true},
        {"EMAIL", std::string("a@b.c"), true},
        {"EMAIL", Base::TBytes{}, false},
        {"DESCRIPTION", std::string("d"), true},
        {"DESCRIPTION", TValue(), true},  // a Nullable holds Null
        {"ID_TRX_CORRECTION", int64_t{7}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TMappingExplorer::HoldsAsIs(member(c.property), c.value), c.heldAsIs) << c.property;
    }

    App::TTRX_DEP trx;
    trx.SetID(5);
    trx.SetEMAIL("read@b.c");
    // Two slots are given, index 0 empty and index 1 filled. The result grows to seven: the given
    // entry is returned unchanged and the empty ones are read from the entity.
    Orm::TColumnValues values(2);
    values[1] = TValue("kept");
    explorer.CompleteColumnValues(trx, values);
    ASSERT_EQ(values.size(), 7u);
    EXPECT_EQ(values[0]->As<int32_t>(), 5);
    EXPECT_EQ(values[1]->As<std::string>(), "kept");
    EXPECT_EQ(values[3]->As<std::string>(), "read@b.c");

    TNamesakes entity;
    // Values are given only at 1 and 3, the later members of CODE. Afterwards CODE is read into 0
    // from FCode ("c") and NOTE into 2, while 1 and 3 are cleared.
    Orm::TColumnValues namesakes{std::nullopt, TValue("copy"), std::nullopt, TValue("last")};
    explorer.CompleteColumnValues(entity, namesakes);
    EXPECT_TRUE(namesakes[0] && namesakes[2] && !namesakes[1] && !namesakes[3]);
    EXPECT_EQ(namesakes[0]->As<std::string>(), "c");
}

TEST(Mapping, FieldTypesDerivedFromMemberTypes) {
    Orm::TGlobalConfigs national;
    national.MapStringToNationalChar = true;
    // Both explorers use model "Types", which has no entities; only the second maps strings to
    // national character types.
    const TMappingExplorer plain("Types"), wide("Types", national);
    using K = Base::TTypeKind;
    const struct {
        K kind;
        int32_t length;
        TFieldType plain, wide;
    } cases[] = {
        {K::Integer, 0, ftInteger, ftInteger},
        {K::Word, 0, ftInteger, ftInteger},
        {K::Cardinal, 0, ftLargeint, ftLargeint},
        {K::Int64, 0, ftLargeint, ftLargeint},
        {K::Byte, 0, ftSmallint, ftSmallint},
        {K::WideChar, 0, ftFixedChar, ftFixedChar},
        {K::String, 65535, ftString, ftWideString},
        {K::String, 65536, ftMemo, ftWideMemo},
        {K::AnsiString, 70000, ftMemo, ftMemo},
        {K::WideString, 10, ftWideString, ftWideString},
        {K::Date, 0, ftDate, ftDate},
        {K::Extended, 0, ftFloat, ftFloat},
        {K::Currency, 0, ftCurrency, ftCurrency},
        {K::Boolean, 0, ftBoolean, ftBoolean},
        {K::Guid, 0, ftGuid, ftGuid},
        {K::Bytes, 0, ftBlob, ftBlob},
        {K::Record, 0, ftUnknown, ftUnknown},
    };
    for (const auto& c : cases) {
        Base::TRttiType type;
        type.Kind = c.kind;
        EXPECT_EQ(plain.ResolveFieldType(type, c.length), c.plain) << static_cast<int>(c.kind);
        EXPECT_EQ(wide.ResolveFieldType(type, c.length), c.wide) << static_cast<int>(c.kind);
    }
    EXPECT_TRUE(plain.Hierarchy().empty());  // entities belong to the model "Default" only
}

TEST(Mapping, ErrorsNameTheClassAndMember) {
    using Orm::TIdGenerator;
    const TMappingExplorer& explorer = TMappingExplorer::Default();
    // FPoint carries a Column, so its record type is rejected. The later variants name a missing
    // member in Id, give Id a member without a column, put two Column attributes on FA, and mix
    // Column with JoinColumn.
    const auto& unsupported = RegisterBroken("TUnsupported", {}, {Column("P", {})});
    const auto& noMember = RegisterBroken("TNoMember", {Orm::Id("FNope", TIdGenerator::None)}, {});
    const auto& noColumn = RegisterBroken("TNoColumn", {Orm::Id("FA", TIdGenerator::None)}, {});
    const auto& twoColumns = RegisterBroken("TTwoColumns", {}, {}, {Column("A", {}), Column("B", {})});
    const auto& joined = RegisterBroken("TJoined", {}, {}, {Column("A", {}), {"JoinColumn", {"B"}}});
    const struct {
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {[&] { explorer.GetEntity(&unsupported); },
         "Mapping error: Unsupported type TPoint declared in member TUnsupported.FPoint"},
        {[&] { explorer.GetEntity(&noMember); }, "Member \"FNope\" not found on class \"TNoMember\"."},
        {[&] { explorer.GetEntity(&noColumn); },
         "Invalid member name \"FA\" defined in Id attribute on class TNoColumn."},
        {[&] { explorer.GetEntity(&twoColumns); },
         "Mixed Column, JoinColumn and/or ForeignJoinColumn used in member \"FA\" of class \"TTwoColumns\"."},
        {[&] { explorer.GetEntity(&joined); },
         "Mixed Column, JoinColumn and/or ForeignJoinColumn used in member \"FA\" of class \"TJoined\"."},
        {[&] { explorer.GetTable(&noColumn); },
         "Invalid member name \"FA\" defined in Id attribute on class TNoColumn."},
        {[&] { explorer.GetTable(&twoColumns); },
         "Mixed Column, JoinColumn and/or ForeignJoinColumn used in member \"FA\" of class \"TTwoColumns\"."},
        {[&] {
             // GetTable on Coded succeeds, so the error comes from GetId(nullptr), which names the
             // class "nil".
             explorer.GetTable(&Coded);
             explorer.GetId(nullptr);
         },
         "Cannot find mapping [Id] on class \"nil\"."},
        {[&] { explorer.GetTable(&*TRttiRegistry::Instance().FindClass("RttiTest.TCounter")); },
         "Cannot find mapping [Table] on class TCounter."},
        {[&] { explorer.CheckValidEntity(TRttiRegistry::Instance().FindClass("RttiTest.TCounter")); },
         "Class TCounter is not a valid Entity. [Entity] attribute missing."},
        {[&] { Orm::DeclareEntityClass(nullptr); }, "Ostrel Orm entity registration failed - class is nil"},
        {[&] { throw Orm::EOrmInternalError("lost"); }, "ORM Internal error: lost"},
    };
    for (const auto& c : cases) {
        // Every expected error is caught as Base::Exception; Message() carries no class-name
        // prefix.
        EXPECT_EQ(MessageOf<Base::Exception>(c.action), c.message);
    }
    // A failed build leaves nothing half-made behind: the next request fails the same way.
    EXPECT_THROW(explorer.GetEntity(&unsupported), Orm::EUnsupportedMemberType);
    // EMappingNotFound, seen through Base::Exception, is also an EOrmBaseException.
    EXPECT_TRUE(dynamic_cast<const Orm::EOrmBaseException*>(
                    &static_cast<const Base::Exception&>(Orm::EMappingNotFound("Id", "X"))) != nullptr);
}

TEST(Mapping, ExplorersAreSharedPerModelName) {
    auto& manager = Orm::TMappingExplorerManager::Instance();
    EXPECT_EQ(&TMappingExplorer::Default(), &TMappingExplorer::DefaultInstance());
    // Model names are matched case-insensitively.
    EXPECT_EQ(&manager.Get("Default"), &manager.Get("default"));
    TMappingExplorer& other = manager.Get("Other");
    EXPECT_EQ(other.ModelName(), "Other");
    // Replacing with nullptr removes the entry for Other, and the next Replace installs a new
    // explorer that Get then returns.
    manager.Replace("OTHER", nullptr);
    auto replacement = std::make_unique<TMappingExplorer>("Other");
    TMappingExplorer* expected = replacement.get();
    manager.Replace("other", std::move(replacement));
    EXPECT_EQ(&manager.Get("Other"), expected);
    // Default() follows the entry of "Default" through replacements and removals.
    auto defaultReplacement = std::make_unique<TMappingExplorer>("Default");
    TMappingExplorer* newDefault = defaultReplacement.get();
    manager.Replace("DEFAULT", std::move(defaultReplacement));
    EXPECT_EQ(&TMappingExplorer::Default(), newDefault);
    // With the Default entry removed, Default() creates a new explorer and registers it under
    // Default. It is not empty, since the entities belong to that model.
    manager.Replace("default", nullptr);
    TMappingExplorer& recreated = TMappingExplorer::Default();
    EXPECT_EQ(&recreated, &manager.Get("Default"));
    EXPECT_FALSE(recreated.Hierarchy().empty());
}
