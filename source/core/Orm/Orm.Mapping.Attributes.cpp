/*
 * Builds the attribute records that describe an entity's mapping. Each record is a name plus
 * constructor arguments, in the order the mapping strategy reads them. Property sets and
 * generators are stored as integers.
 */
#include "Orm.Mapping.Attributes.h"

#include <utility>

namespace Orm {

Base::TRttiAttribute Entity() { return {"Entity", {}}; }

Base::TRttiAttribute Table(std::string name, std::string schema) {
    return {"Table", {std::move(name), std::move(schema)}};
}

Base::TRttiAttribute Sequence(std::string sequenceName, int32_t initialValue, int32_t increment) {
    return {"Sequence", {std::move(sequenceName), initialValue, increment}};
}

Base::TRttiAttribute Id(std::string memberName, TIdGenerator generator) {
    return {"Id", {std::move(memberName), static_cast<int32_t>(generator)}};
}

Base::TRttiAttribute Column(std::string name, TColumnProps properties) {
    return {"Column", {std::move(name), properties.Bits()}};
}

// The three-argument form marks a length; the four-argument form carries precision and scale
// instead.
Base::TRttiAttribute Column(std::string name, TColumnProps properties, int32_t length) {
    return {"Column", {std::move(name), properties.Bits(), length}};
}

Base::TRttiAttribute Column(std::string name, TColumnProps properties, int32_t precision, int32_t scale) {
    return {"Column", {std::move(name), properties.Bits(), precision, scale}};
}

namespace {

int32_t AssociationBits(std::initializer_list<TAssociationProp> properties) {
    int32_t bits = 0;
    for (const TAssociationProp p : properties) {
        // Each property sets the bit at its position: Required gives 1, Lazy 2, both 3, and
        // repeats change nothing.
        bits |= 1 << static_cast<int>(p);
    }
    return bits;
}

}  // namespace

Base::TRttiAttribute Association(std::initializer_list<TAssociationProp> properties) {
    return {"Association", {AssociationBits(properties)}};
}

Base::TRttiAttribute ManyValuedAssociation(std::initializer_list<TAssociationProp> properties) {
    return {"ManyValuedAssociation", {AssociationBits(properties)}};
}

}  // namespace Orm
