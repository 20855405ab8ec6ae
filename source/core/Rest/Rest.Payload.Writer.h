#pragma once

#include <string>
#include <vector>

#include "Base.Json.BaseObjectConverter.h"
#include "Base.Stream.h"
#include "Orm.Criteria.Base.h"
#include "Rest.Json.Converters.h"
#include "Rest.Model.h"

namespace Rest {

QM_DECLARE_EXCEPTION(ECollectionNotStarted, Base::Exception);

class IPayloadWriter {
public:
    virtual ~IPayloadWriter() = default;
    virtual std::string ContentType() const = 0;
    // Pushes buffered bytes to the stream.
    virtual void Flush() = 0;
};

// How an entity writer is configured from the request.
class IEntitySettings {
public:
    virtual ~IEntitySettings() = default;
    virtual void SetExpandLevel(int Value) = 0;
    virtual void SetSerializeInstanceRef(Base::TInstanceRefSerialization Value) = 0;
    virtual void SetSerializeInstanceType(Base::TInstanceTypeSerialization Value) = 0;
    virtual void SetExpander(IRestJsonExpander* Value) = 0;
};

class IEntityWriter : public IPayloadWriter, public IEntitySettings {
public:
    // One entity as the whole body, declared as BaseClass (the entity set's class).
    virtual void WriteEntity(Base::TObject* AObject, const Base::TRttiClass& BaseClass) = 0;
};

class IEntityCollectionWriter : public IPayloadWriter, public IEntitySettings {
public:
    // Asks for "@rest.count" with the query's total; must come before Start.
    virtual void SetInlineCount(int Value) = 0;
    // Opens the body; only the first call has an effect.
    virtual void Start(const Base::TRttiClass& ABaseClass) = 0;
    virtual void SerializeItem(Base::TObject* AObject) = 0;
    // Starts the body with the cursor's base class and writes every remaining row's object.
    virtual void SerializeCursor(Orm::ICriteriaCursor& Cursor) = 0;
    // Closes the body when it was started, then the writer.
    virtual void Finish() = 0;
};

class IPropertyWriter : public IPayloadWriter {
public:
    // {"value": ...} with one simple property of an entity.
    virtual void WriteProperty(Base::TObject& AObject, const TRestSimpleProperty& Prop) = 0;
};

// The result of an operation: nothing for a procedure; else its declared type with a
// scalar value or an object reference, or with the address of its storage (lists).
struct TRestResultValue {
    const Base::TRttiType* Type = nullptr;
    Base::TValue Value;
    const void* Data = nullptr;
};

class IResultWriter : public IPayloadWriter, public IEntitySettings {
public:
    // The result, then each output parameter (Args holds every argument in order).
    virtual void WriteResult(const TRestResultValue& ResultValue, const std::vector<Base::TValue>& Args,
                             const TRestAction& Action) = 0;
    // The objects the last call wrote, for the caller to free when no manager owns them.
    virtual const std::vector<Base::TObject*>& WrittenObjects() const = 0;
};

class IServiceDocumentWriter : public IPayloadWriter {
public:
    virtual void WriteDocument() = 0;
};

class IErrorWriter : public IPayloadWriter {
public:
    virtual void WriteError(const std::string& ErrorCode, const std::string& ErrorMessage) = 0;
};

// What every payload writer holds: the target stream (not owned), the model and the base URL.
class TRestPayloadWriter {
public:
    TRestPayloadWriter(Base::TStream& AStream, TRestOrmModel& AModel, std::string ABaseUrl)
        : FStream(AStream), FModel(AModel), FBaseUrl(std::move(ABaseUrl)) {}
    virtual ~TRestPayloadWriter() = default;

protected:
    Base::TStream& FStream;
    TRestOrmModel& FModel;
    std::string FBaseUrl;
};

}  // namespace Rest
