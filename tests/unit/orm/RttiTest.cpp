/*
 * Tests the runtime type registry. An entity class keeps the order of its attributes, fields and
 * properties. Its members read and write through tagged TValues, with checks on kind and range. A
 * service interface is found together with its attributes. Method calls run through a small
 * interface and two classes registered here. Those registrations are namespace-scope initializers,
 * so they are done before any test runs. A test then reaches the types either by lookup or through
 * the references they return.
 */
#include <gtest/gtest.h>

#include "Base.Rtti.Builder.h"
#include "EntitiesUnit.h"
#include "Orm.Types.Nullable.h"
#include "ReplicateService.h"

using Base::TRttiRegistry;
using Base::TValue;

namespace {

// Formats each member as "name:type name", so the order and the types can be compared in one
// vector.
std::vector<std::string> Names(const std::vector<Base::TRttiField>& members) {
    std::vector<std::string> names;
    for (const auto& m : members) {
        names.push_back(m.Name + ":" + m.Type->Name);
    }
    return names;
}

// Add takes one parameter by value, one by reference and one by const reference. Invoke can
// therefore show both the Var and the Const flag.
class ICounter {
public:
    virtual ~ICounter() = default;
    virtual int64_t Add(int32_t step, int32_t& total, const std::string& label) = 0;
};

class TCounter : public Base::TObject, public ICounter {
public:
    // The total is updated in place, and the result is the new total times 10 as a 64-bit value.
    // For example, total 4 with step 3 becomes 7 and returns 70.
    int64_t Add(int32_t step, int32_t& total, const std::string& label) override {
        total += step;
        FLast = label;
        return total * 10LL;
    }
    std::string FLast;
};

class TSpecialCounter : public TCounter {
public:
    TSpecialCounter() = default;
    // Appends the label repeat times. "ab" with 3 gives "ababab", and a repeat of 0 or less leaves
    // FLast empty.
    TSpecialCounter(std::string label, int32_t repeat) {
        for (int32_t i = 0; i < repeat; ++i) FLast += label;
    }
};

// Each parameter is registered by name. The label parameter also carries an XDefaultAttribute with
// the argument "x".
const Base::TRttiInterface& CounterContract = TRttiRegistry::Instance().Register(
    Base::TInterfaceBuilder<ICounter>("RttiTest", "ICounter", "{00000000-0000-0000-0000-0000000000C1}")
        .Method("Add", &ICounter::Add, {{"step"}, {"total"}, {"label", {{"XDefaultAttribute", {"x"}}}}})
        .Build());
const Base::TRttiClass& CounterClass =
    TRttiRegistry::Instance().Register(Base::TClassBuilder<TCounter>("RttiTest", "TCounter")
                                           .Field("FLast", &TCounter::FLast)
                                           .Implements<ICounter>()
                                           .Build());
// Both a default constructor and a (string, int32) constructor are registered, so CreateWith can
// choose one by its arguments.
const Base::TRttiClass& SpecialCounterClass =
    TRttiRegistry::Instance().Register(Base::TClassBuilder<TSpecialCounter>("RttiTest", "TSpecialCounter")
                                           .Parent<TCounter>()
                                           .Constructor<>()
                                           .Constructor<const std::string&, int32_t>()
                                           .Build());

}  // namespace

TEST(Rtti, EntityClassIsDescribedInDeclarationOrder) {
    // The name is given in lowercase yet resolves to "EntitiesUnit.TTRX_DEP", so lookup by name
    // ignores case.
    const Base::TRttiClass* clazz = TRttiRegistry::Instance().FindClass("entitiesunit.ttrx_dep");
    ASSERT_NE(clazz, nullptr);
    EXPECT_EQ(clazz->QualifiedName(), "EntitiesUnit.TTRX_DEP");
    std::vector<std::string> attributes;
    for (const auto& a : clazz->Attributes) {
        attributes.push_back(a.Name);
    }
    EXPECT_EQ(attributes, (std::vector<std::string>{"Entity", "Table", "Sequence", "Id"}));
    // The Id attribute carries the identifier field's name and the number 1.
    EXPECT_EQ(clazz->Attributes[3].Args, (std::vector<TValue>{"FID", 1}));
    EXPECT_EQ(Names(clazz->Fields),
              (std::vector<std::string>{"FID:Integer", "FPRICE_VAL:Double", "FDATE_TRX:TDateTime", "FEMAIL:string",
                                        "FDESCRIPTION:Nullable<string>", "FCHANNEL:Nullable<string>",
                                        "FID_TRX_CORRECTION:Nullable<Integer>"}));
    EXPECT_EQ(clazz->Properties.front().Name, "ID");
    EXPECT_EQ(clazz->Properties.back().Name, "ID_TRX_CORRECTION");
    // A Nullable member's type is named as the generic Nullable applied to the qualified name of
    // its value type.
    EXPECT_EQ(clazz->FindField("FCHANNEL")->Type->QualifiedName, "Orm.Types.Nullable.Nullable<System.string>");
    EXPECT_EQ(clazz->Parent(), nullptr);
}

TEST(Rtti, MembersReadAndWriteAsTaggedValues) {
    const Base::TRttiClass& clazz = *TRttiRegistry::Instance().FindClass(typeid(App::TTRX_DEP));
    auto object = clazz.Create();
    auto& entity = dynamic_cast<App::TTRX_DEP&>(*object);
    EXPECT_EQ(TRttiRegistry::Instance().ClassOf(*object), &clazz);

    // An int64 42 is accepted into the Integer field because it fits. The next checks refuse text
    // and 2^40, which does not fit in 32 bits.
    clazz.FindField("FID")->SetValue(*object, int64_t{42});
    clazz.FindProperty("EMAIL")->SetValue(*object, "a@b.c");
    EXPECT_EQ(entity.ID(), 42);
    EXPECT_EQ(clazz.FindField("FEMAIL")->GetValue(*object), TValue("a@b.c"));
    EXPECT_THROW(clazz.FindField("FID")->SetValue(*object, "x"), Base::EInvalidCast);
    EXPECT_THROW(clazz.FindField("FID")->SetValue(*object, int64_t{1} << 40), Base::EInvalidCast);
    // Writing an empty TValue into the Double field leaves it at 0.0 rather than failing.
    clazz.FindField("FPRICE_VAL")->SetValue(*object, TValue());
    EXPECT_EQ(entity.PRICE_VAL(), 0.0);

    // A Nullable member is a record reached through its FValue and FHasValue fields.
    const Base::TRttiField& channel = *clazz.FindField("FCHANNEL");
    // Address gives the storage of the member inside the object. The Nullable record's own FValue
    // and FHasValue fields are then read and written at that address, as if it were an object.
    void* record = channel.Address(object.get());
    EXPECT_EQ(channel.Type->FindField("FHasValue")->GetValue(record), TValue(false));
    channel.Type->FindField("FValue")->SetValue(record, "web");
    channel.Type->FindField("FHasValue")->SetValue(record, true);
    EXPECT_EQ(entity.CHANNEL(), Orm::Nullable<std::string>(std::string("web")));
}

TEST(Rtti, ContractIsDiscoveredWithItsAttributes) {
    const Base::TRttiInterface* contract = TRttiRegistry::Instance().FindInterface(typeid(App::IReplicateService));
    ASSERT_NE(contract, nullptr);
    EXPECT_EQ(contract->QualifiedName(), "ReplicateService.IReplicateService");
    EXPECT_FALSE(contract->Guid.empty());
    EXPECT_EQ(contract->Attributes[0].Name, "ServiceContractAttribute");
    EXPECT_EQ(contract->Attributes[1].Args, std::vector<TValue>{""});
    const Base::TRttiMethod& correction = *contract->FindMethod("correction");
    EXPECT_EQ(correction.ResultType->Name, "string");
    EXPECT_EQ(correction.Attributes[0].Name, "HttpGetAttribute");
    ASSERT_EQ(correction.Parameters.size(), 1u);
    EXPECT_EQ(correction.Parameters[0].Name, "Id");
    EXPECT_EQ(correction.Parameters[0].Type->Name, "Integer");
}

TEST(Rtti, InvokeConvertsArgumentsAndWritesVarArgumentsBack) {
    // Add comes from the interface description, yet it is invoked on a TSpecialCounter, which
    // implements ICounter through TCounter.
    const Base::TRttiMethod& add = *CounterContract.FindMethod("Add");
    EXPECT_EQ(add.Parameters[1].Flag, Base::TParamFlag::Var);
    EXPECT_EQ(add.Parameters[2].Flag, Base::TParamFlag::Const);
    EXPECT_EQ(add.Parameters[2].Attributes[0].Name, "XDefaultAttribute");
    // A parameter or result of type int64_t is reported under the name "Int64".
    EXPECT_EQ(add.ResultType->Name, "Int64");

    auto counter = SpecialCounterClass.Create();
    std::vector<TValue> args{int64_t{3}, 4, "x"};
    // The int64 3 is narrowed into step, and total starts at 4. 4 + 3 = 7 and 7 × 10 = 70.
    EXPECT_EQ(add.Invoke(*counter, args), TValue(int64_t{70}));
    // The reference parameter's new value is written back into the caller's argument vector.
    EXPECT_EQ(args[1], TValue(7));
    EXPECT_EQ(dynamic_cast<TCounter&>(*counter).FLast, "x");

    std::vector<TValue> tooFew{1};
    EXPECT_THROW(add.Invoke(*counter, tooFew), Base::EInvocationError);
    std::vector<TValue> wrongKind{"one", 2, "x"};
    EXPECT_THROW(add.Invoke(*counter, wrongKind), Base::EInvalidCast);
    auto entity = App::TTRX_DEP();
    std::vector<TValue> ok{1, 2, "x"};
    // TTRX_DEP does not implement ICounter, so even valid arguments fail with EInvalidCast.
    EXPECT_THROW(add.Invoke(entity, ok), Base::EInvalidCast);

    // The int64 3 is narrowed into the int32 parameter of the (string, int32) constructor.
    auto built = SpecialCounterClass.CreateWith({"ab", int64_t{3}});
    EXPECT_EQ(dynamic_cast<TCounter&>(*built).FLast, "ababab");
    EXPECT_EQ(dynamic_cast<TCounter&>(*SpecialCounterClass.CreateWith({})).FLast, "");
    // No registered constructor takes a single integer, so the call fails with EInvocationError.
    EXPECT_THROW(SpecialCounterClass.CreateWith({1}), Base::EInvocationError);
    EXPECT_EQ(SpecialCounterClass.Parent(), &CounterClass);
    // InheritsFrom holds one way only: the child inherits from the parent, not the reverse.
    EXPECT_TRUE(SpecialCounterClass.InheritsFrom(CounterClass));
    EXPECT_FALSE(CounterClass.InheritsFrom(SpecialCounterClass));
}
