#pragma once

#include <memory>

#include "Orm.Commands.Performer.h"

namespace Orm {

// Supplies the identifier of a new entity, before its INSERT or after it.
class TAbstractGenerator {
public:
    virtual ~TAbstractGenerator() = default;
    // The new identifier, or empty when it is to be read after the insert.
    virtual Base::TValue GenerateId(Base::TObject& entity, TCommandPerformer& performer) = 0;
    virtual Base::TValue RetrieveIdAfterInsert(Base::TObject& entity, TCommandPerformer& performer) = 0;
};

// The caller assigns identifiers.
class TNoneGenerator : public TAbstractGenerator {
public:
    Base::TValue GenerateId(Base::TObject&, TCommandPerformer&) override { return {}; }
    Base::TValue RetrieveIdAfterInsert(Base::TObject&, TCommandPerformer&) override { return {}; }
};

// The next value of the class's sequence when the dialect has sequences; otherwise the
// database's own identity value, read after the insert.
class TIdentityOrSequenceGenerator : public TAbstractGenerator {
public:
    Base::TValue GenerateId(Base::TObject& entity, TCommandPerformer& performer) override;
    Base::TValue RetrieveIdAfterInsert(Base::TObject& entity, TCommandPerformer& performer) override;
};

// The generator for the class: none when its identifier is user-assigned, else the one its
// Id declaration names. Generators keep no state, so every insert shares one of each kind.
TAbstractGenerator& GetIdentifierGenerator(const TMappingExplorer& explorer, const Base::TRttiClass& clazz);

}  // namespace Orm
