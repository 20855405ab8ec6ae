/*
 * Declares the JSON payload writers. TJsonSerializingWriter pairs an indented JSON writer with a
 * server serializer and passes each request setting to the serializer's entity factory; the entity
 * and result writers derive from it. The collection and property writers hold a TJsonEntityWriter
 * on the same stream and forward their settings and Flush to it. The service document and error
 * writers keep no writer of their own.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Base.Json.Writer.h"
#include "Orm.Criteria.Base.h"
#include "Rest.Json.Serializer.h"
#include "Rest.Payload.Writer.h"

namespace Rest {

// Every JSON body is indented by 4 and goes straight into the target stream through the
// JSON writer's buffer; nothing is built as a whole in memory first.
std::unique_ptr<Base::TJsonWriter> IndentedJsonWriter(Base::TStream& stream);

// A writer of entities or results: its JSON writer, and its serializer whose entity factory
// takes the request's settings.
template <class IWriter>
class TJsonSerializingWriter : public TRestPayloadWriter, public IWriter {
public:
    TJsonSerializingWriter(Base::TStream& AStream, TRestOrmModel& AModel, std::string ABaseUrl)
        : TRestPayloadWriter(AStream, AModel, std::move(ABaseUrl)),
          FWriter(IndentedJsonWriter(AStream)),
          FSerializer(std::make_unique<TRestJsonServerSerializer>(AModel)) {
        // FBaseUrl is used because ABaseUrl was already moved into the base class. Reading
        // ABaseUrl here would not give the URL.
        FSerializer->EntityFactory().FBaseUrl = FBaseUrl;
    }

    std::string ContentType() const override { return "application/json"; }
    // Pushes the JSON writer's buffered bytes into the stream.
    void Flush() override { FWriter->Flush(); }
    // Every setting is stored on the serializer's entity factory, which applies it while objects
    // are written.
    void SetExpandLevel(int Value) override { FSerializer->EntityFactory().FExpandLevel = Value; }
    void SetSerializeInstanceRef(Base::TInstanceRefSerialization Value) override {
        FSerializer->EntityFactory().InstanceRefSerialization = Value;
    }
    void SetSerializeInstanceType(Base::TInstanceTypeSerialization Value) override {
        FSerializer->EntityFactory().InstanceTypeSerialization = Value;
    }
    // The expander pointer is stored as given.
    void SetExpander(IRestJsonExpander* Value) override { FSerializer->EntityFactory().FExpander = Value; }

    // These accessors let the collection and property writers drive this writer's JSON writer and
    // serializer directly.
    Base::TJsonWriter& Writer() { return *FWriter; }
    TRestJsonServerSerializer& Serializer() { return *FSerializer; }

protected:
    std::unique_ptr<Base::TJsonWriter> FWriter;
    std::unique_ptr<TRestJsonServerSerializer> FSerializer;
};

class TJsonEntityWriter final : public TJsonSerializingWriter<IEntityWriter> {
public:
    using TJsonSerializingWriter::TJsonSerializingWriter;
    void WriteEntity(Base::TObject* AObject, const Base::TRttiClass& BaseClass) override;
};

class TJsonEntityCollectionWriter final : public TRestPayloadWriter, public IEntityCollectionWriter {
public:
    TJsonEntityCollectionWriter(Base::TStream& AStream, TRestOrmModel& AModel, std::string ABaseUrl);

    std::string ContentType() const override { return "application/json"; }
    void Flush() override { FEntityWriter->Flush(); }
    void SetExpandLevel(int Value) override { FEntityWriter->SetExpandLevel(Value); }
    void SetSerializeInstanceRef(Base::TInstanceRefSerialization Value) override {
        FEntityWriter->SetSerializeInstanceRef(Value);
    }
    void SetSerializeInstanceType(Base::TInstanceTypeSerialization Value) override {
        FEntityWriter->SetSerializeInstanceType(Value);
    }
    void SetExpander(IRestJsonExpander* Value) override { FEntityWriter->SetExpander(Value); }

    void SetInlineCount(int Value) override;
    void Start(const Base::TRttiClass& ABaseClass) override;
    void SerializeItem(Base::TObject* AObject) override;
    void Finish() override;
    void SerializeCursor(Orm::ICriteriaCursor& Cursor) override;

private:
    // The entity writer writes to the same stream, and its JSON writer carries the whole
    // collection body.
    std::unique_ptr<TJsonEntityWriter> FEntityWriter;
    // Set by the first Start. SerializeItem refuses to run until it is set, and Finish closes the
    // body only when it is set.
    bool FStarted = false;
    // Set by Start; every item is declared as this class.
    const Base::TRttiClass* FBaseClass = nullptr;
    // Set by SetInlineCount and read by Start to add "@rest.count".
    bool FUseInlineCount = false;
    int FInlineCount = 0;
};

class TJsonPropertyWriter final : public TRestPayloadWriter, public IPropertyWriter {
public:
    TJsonPropertyWriter(Base::TStream& AStream, TRestOrmModel& AModel, std::string ABaseUrl);

    std::string ContentType() const override { return "application/json"; }
    void Flush() override { FEntityWriter->Flush(); }
    void WriteProperty(Base::TObject& AObject, const TRestSimpleProperty& Prop) override;

private:
    std::unique_ptr<TJsonEntityWriter> FEntityWriter;
};

class TJsonResultWriter final : public TJsonSerializingWriter<IResultWriter> {
public:
    using TJsonSerializingWriter::TJsonSerializingWriter;

    void WriteResult(const TRestResultValue& ResultValue, const std::vector<Base::TValue>& Args,
                     const TRestAction& Action) override;
    // The serializer's list, which each WriteResult clears before writing.
    const std::vector<Base::TObject*>& WrittenObjects() const override { return FSerializer->WrittenObjects(); }

private:
    void WriteArgument(const Base::TValue& Value, const Base::TRttiType* Type);
    // The object of a class-typed result, declared as the type's class.
    void WriteObject(const TRestResultValue& ResultValue, const Base::TRttiType& Type);
};

class TJsonServiceDocumentWriter final : public TRestPayloadWriter, public IServiceDocumentWriter {
public:
    using TRestPayloadWriter::TRestPayloadWriter;
    std::string ContentType() const override { return "application/json"; }
    // Nothing to push, because WriteDocument and WriteError close their local writer themselves.
    void Flush() override {}
    void WriteDocument() override;
};

class TJsonErrorWriter final : public TRestPayloadWriter, public IErrorWriter {
public:
    using TRestPayloadWriter::TRestPayloadWriter;
    std::string ContentType() const override { return "application/json"; }
    void Flush() override {}
    void WriteError(const std::string& ErrorCode, const std::string& ErrorMessage) override;
};

}  // namespace Rest
