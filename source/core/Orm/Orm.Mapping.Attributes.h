#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Base.Rtti.h"

namespace Orm {

enum class TColumnProp { Unique, Required, NoInsert, NoUpdate, Lazy };

class TColumnProps {
public:
    TColumnProps() = default;
    TColumnProps(std::initializer_list<TColumnProp> props) {
        for (const TColumnProp p : props) {
            FBits |= Bit(p);
        }
    }
    static TColumnProps FromBits(int32_t bits) {
        TColumnProps props;
        props.FBits = bits;
        return props;
    }

    bool Has(TColumnProp p) const { return (FBits & Bit(p)) != 0; }
    int32_t Bits() const { return FBits; }
    bool operator==(const TColumnProps&) const = default;

private:
    static int32_t Bit(TColumnProp p) { return 1 << static_cast<int>(p); }
    int32_t FBits = 0;
};

enum class TIdGenerator { None, IdentityOrSequence, Guid, Uuid38, Uuid36, Uuid32, SmartGuid };

// The mapping declarations, as attributes written on an entity's class description:
// the attribute class name and its constructor arguments.
Base::TRttiAttribute Entity();
Base::TRttiAttribute Table(std::string name, std::string schema = {});
Base::TRttiAttribute Sequence(std::string sequenceName, int32_t initialValue = 1, int32_t increment = 1);
Base::TRttiAttribute Id(std::string memberName, TIdGenerator generator);
Base::TRttiAttribute Column(std::string name, TColumnProps properties);
Base::TRttiAttribute Column(std::string name, TColumnProps properties, int32_t length);
Base::TRttiAttribute Column(std::string name, TColumnProps properties, int32_t precision, int32_t scale);

// An association member: a reference to one entity, or a list of entities. The target is
// the member's declared class (the element class for a list).
enum class TAssociationProp { Required, Lazy };
enum class TAssociationKind { SingleValued, ManyValued };
Base::TRttiAttribute Association(std::initializer_list<TAssociationProp> properties = {});
Base::TRttiAttribute ManyValuedAssociation(std::initializer_list<TAssociationProp> properties = {});

}  // namespace Orm
