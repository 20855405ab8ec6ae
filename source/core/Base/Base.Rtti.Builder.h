#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "Base.Rtti.h"

namespace Base {

// Describes class C one declaration per line, next to the class:
//   TClassBuilder<TFoo>("FooUnit", "TFoo").Attribute({"Entity"}).Field("FName", &TFoo::FName)
template <class C>
class TClassBuilder {
public:
    TClassBuilder(std::string unitName, std::string name) {
        static_assert(std::is_base_of_v<TObject, C>, "described classes derive from Base::TObject");
        FClass.UnitName = std::move(unitName);
        FClass.Name = std::move(name);
        FClass.Type = typeid(C);
        if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>) {
            FClass.Create = [] { return std::unique_ptr<TObject>(std::make_unique<C>()); };
        }
    }

    template <class P>
    TClassBuilder& Parent() {
        static_assert(std::is_base_of_v<P, C>);
        FClass.ParentType = typeid(P);
        return *this;
    }

    TClassBuilder& Attribute(TRttiAttribute attribute) {
        FClass.Attributes.push_back(std::move(attribute));
        return *this;
    }

    template <class M>
    TClassBuilder& Field(std::string name, M C::*member, TAttributes attributes = {}) {
        FClass.Fields.push_back(Member(std::move(name), TMemberKind::Field, member, std::move(attributes)));
        return *this;
    }

    // A property that reads and writes its backing member directly.
    template <class M>
    TClassBuilder& Property(std::string name, M C::*member, TAttributes attributes = {}) {
        FClass.Properties.push_back(Member(std::move(name), TMemberKind::Prop, member, std::move(attributes)));
        return *this;
    }

    // A constructor of C with parameters of types A...
    template <class... A>
    TClassBuilder& Constructor() {
        TRttiConstructor constructor;
        constructor.ParameterTypes = {&TypeOf<std::decay_t<A>>()...};
        constructor.Invoke = [](const std::vector<TValue>& args) {
            return Construct<A...>(args, std::index_sequence_for<A...>{});
        };
        FClass.Constructors.push_back(std::move(constructor));
        return *this;
    }

    template <class I>
    TClassBuilder& Implements() {
        static_assert(std::is_base_of_v<I, C>);
        FClass.Interfaces.emplace_back(typeid(I));
        return *this;
    }

    TRttiClass Build() { return std::move(FClass); }

private:
    template <class... A, size_t... N>
    static std::unique_ptr<TObject> Construct(const std::vector<TValue>& args, std::index_sequence<N...>) {
        return std::make_unique<C>(ValueTo<std::decay_t<A>>(args[N])...);
    }

    template <class M>
    static TRttiField Member(std::string name, TMemberKind kind, M C::*member, TAttributes attributes) {
        TRttiField field;
        field.Name = std::move(name);
        field.Kind = kind;
        field.Type = &TypeOf<M>();
        field.Attributes = std::move(attributes);
        field.Address = [member](void* owner) -> void* {
            return &(static_cast<C*>(static_cast<TObject*>(owner))->*member);
        };
        return field;
    }

    TRttiClass FClass;
};

// Describes a record's fields (the owner address is the record's own).
template <class R, class M>
TRttiField RecordField(std::string name, M R::*member) {
    TRttiField field;
    field.Name = std::move(name);
    field.Type = &TypeOf<M>();
    field.Address = [member](void* owner) -> void* { return &(static_cast<R*>(owner)->*member); };
    return field;
}

// A parameter as written in a method declaration: its name and attributes.
struct TParamDecl {
    TParamDecl(std::string name, TAttributes attributes = {})
        : Name(std::move(name)), Attributes(std::move(attributes)) {}
    std::string Name;
    TAttributes Attributes;
};

// What a method returning R is described as returning: an object handed over through a
// unique_ptr is described by its plain reference type, so a stream, a criteria or an entity
// is recognised however it is returned.
template <class R>
struct TResultTraits {
    using Described = R;
};
template <class T>
struct TResultTraits<std::unique_ptr<T>> {
    using Described = T*;
};

template <class T>
struct TIsVector : std::false_type {};
template <class T>
struct TIsVector<std::vector<T>> : std::true_type {};

// Describes interface I and its methods, each with an invoker that converts the tagged
// arguments, calls the method and writes var and out (non-const reference) arguments back.
template <class I>
class TInterfaceBuilder {
public:
    TInterfaceBuilder(std::string unitName, std::string name, std::string guid) {
        FInterface.UnitName = std::move(unitName);
        FInterface.Name = std::move(name);
        FInterface.Guid = std::move(guid);
        FInterface.Type = typeid(I);
        FInterface.IsImplementedBy = [](const TObject& object) { return dynamic_cast<const I*>(&object) != nullptr; };
    }

    TInterfaceBuilder& Attribute(TRttiAttribute attribute) {
        FInterface.Attributes.push_back(std::move(attribute));
        return *this;
    }

    // `parameters` gives each parameter's name and attributes; types and flags come from
    // the signature.
    template <class R, class... A>
    TInterfaceBuilder& Method(std::string name, R (I::*method)(A...), std::vector<TParamDecl> parameters,
                              TAttributes attributes = {}) {
        if (parameters.size() != sizeof...(A)) {
            throw EInvocationError("Parameter count mismatch");
        }
        TRttiMethod m;
        m.Name = std::move(name);
        if constexpr (!std::is_void_v<R>) {
            m.ResultType = &TypeOf<typename TResultTraits<std::decay_t<R>>::Described>();
        }
        m.Attributes = std::move(attributes);
        for (auto& p : parameters) {
            m.Parameters.emplace_back();
            m.Parameters.back().Name = std::move(p.Name);
            m.Parameters.back().Attributes = std::move(p.Attributes);
        }
        DescribeParameters<A...>(m.Parameters, std::index_sequence_for<A...>{});
        m.Invoke = [method](TObject& object, std::vector<TValue>& args) {
            if (args.size() != sizeof...(A)) {
                throw EInvocationError("Parameter count mismatch");
            }
            I* target = dynamic_cast<I*>(&object);
            if (target == nullptr) {
                throw EInvalidCast("Interface not supported");
            }
            return Call(*target, method, args, std::index_sequence_for<A...>{});
        };
        FInterface.Methods.push_back(std::move(m));
        return *this;
    }

    TRttiInterface Build() { return std::move(FInterface); }

private:
    template <class A>
    static constexpr bool IsVar = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

    template <class... A, size_t... N>
    static void DescribeParameters(std::vector<TRttiParameter>& parameters, std::index_sequence<N...>) {
        ((parameters[N].Type = &TypeOf<std::decay_t<A>>(), parameters[N].Flag = IsVar<A> ? TParamFlag::Var
                                                                                : std::is_reference_v<A>
                                                                                    ? TParamFlag::Const
                                                                                    : TParamFlag::None),
         ...);
    }

    // An object argument arrives as a reference and is passed as the parameter's class.
    template <class A>
    static A Argument(const TValue& value) {
        if constexpr (std::is_pointer_v<A> && std::is_base_of_v<TObject, std::remove_pointer_t<A>>) {
            return ObjectAs<std::remove_pointer_t<A>>(value);
        } else {
            return ValueTo<A>(value);
        }
    }

    // Objects come back as references the caller takes over: one handed over through a
    // unique_ptr is released to it, a list is boxed in a new TList.
    template <class R>
    static TValue Result(R& returned) {
        if constexpr (std::is_pointer_v<R>) {
            return TValue(static_cast<TObject*>(returned));
        } else if constexpr (TIsVector<R>::value) {
            return TValue(
                static_cast<TObject*>(std::make_unique<TList<typename R::value_type>>(std::move(returned)).release()));
        } else if constexpr (std::is_same_v<typename TResultTraits<R>::Described, R>) {
            return TypeOf<R>().Read(&returned);
        } else {
            return TValue(static_cast<TObject*>(returned.release()));
        }
    }

    template <class R, class... A, size_t... N>
    static TValue Call(I& target, R (I::*method)(A...), std::vector<TValue>& args, std::index_sequence<N...>) {
        std::tuple<std::decay_t<A>...> values{Argument<std::decay_t<A>>(args[N])...};
        if constexpr (std::is_void_v<R>) {
            (target.*method)(std::get<N>(values)...);
            WriteBack<A...>(args, values, std::index_sequence<N...>{});
            return {};
        } else {
            std::decay_t<R> returned = (target.*method)(std::get<N>(values)...);
            WriteBack<A...>(args, values, std::index_sequence<N...>{});
            return Result(returned);
        }
    }

    template <class... A, size_t... N>
    static void WriteBack([[maybe_unused]] std::vector<TValue>& args,
                          [[maybe_unused]] const std::tuple<std::decay_t<A>...>& values, std::index_sequence<N...>) {
        ((IsVar<A> ? void(args[N] = TypeOf<std::decay_t<A>>().Read(&std::get<N>(values))) : void()), ...);
    }

    TRttiInterface FInterface;
};

}  // namespace Base
