/*
 * Writes JSON response bodies: one entity, a collection wrapped in {"value":[...]}, one property,
 * an operation result with its output parameters, the service document and an error. The entity,
 * collection and property writers all go through a TJsonEntityWriter's serializer and indented
 * JSON writer. The collection writer needs Start, then any number of SerializeItem calls, then
 * Finish. The service document and error writers make a local JSON writer on the stream and close
 * it before returning.
 */
#include "Rest.Payload.Json.Writer.h"

#include "Web.Utils.h"

namespace Rest {

std::unique_ptr<Base::TJsonWriter> IndentedJsonWriter(Base::TStream& stream) {
    auto writer = std::make_unique<Base::TJsonWriter>(stream);
    writer->SetIndentLength(4);
    return writer;
}

// ---------------------------------------------------------------------------------------
// Entity

void TJsonEntityWriter::WriteEntity(Base::TObject* AObject, const Base::TRttiClass& BaseClass) {
    // The body is this one object, so the writer is closed right after it.
    FSerializer->WriteObject(*FWriter, AObject, BaseClass);
    FWriter->Close();
}

// ---------------------------------------------------------------------------------------
// Collection

TJsonEntityCollectionWriter::TJsonEntityCollectionWriter(Base::TStream& AStream, TRestOrmModel& AModel,
                                                         std::string ABaseUrl)
    : TRestPayloadWriter(AStream, AModel, ABaseUrl),
      FEntityWriter(std::make_unique<TJsonEntityWriter>(AStream, AModel, std::move(ABaseUrl))) {}

// These values are only recorded here. Start reads them, so a call after Start leaves the body
// unchanged.
void TJsonEntityCollectionWriter::SetInlineCount(int Value) {
    FUseInlineCount = true;
    FInlineCount = Value;
}

void TJsonEntityCollectionWriter::Start(const Base::TRttiClass& ABaseClass) {
    // A repeated Start is ignored and keeps the first base class, so SerializeCursor after a
    // manual Start does not reopen the body.
    if (FStarted) return;
    FStarted = true;
    FBaseClass = &ABaseClass;
    Base::TJsonWriter& writer = FEntityWriter->Writer();
    writer.WriteBeginObject();
    // For example, SetInlineCount(42) before Start gives {"@rest.count":42,"value":[ ...
    if (FUseInlineCount) writer.WriteName("@rest.count").WriteInteger(FInlineCount);
    writer.WriteName("value").WriteBeginArray();
}

void TJsonEntityCollectionWriter::SerializeItem(Base::TObject* AObject) {
    if (!FStarted) throw ECollectionNotStarted("Collection writer not started: call Start before SerializeItem");
    // Every item is declared as the base class from Start, and the serializer writes the item's
    // own type as its settings ask.
    FEntityWriter->Serializer().WriteObject(FEntityWriter->Writer(), AObject, *FBaseClass);
    // Nothing asks a collection writer what it wrote, and a long listing must not keep a
    // pointer for every row.
    FEntityWriter->Serializer().ClearWrittenObjects();
}

void TJsonEntityCollectionWriter::Finish() {
    Base::TJsonWriter& writer = FEntityWriter->Writer();
    // Without Start no JSON is written at all; only buffered bytes are pushed out.
    if (!FStarted) {
        writer.Flush();
        return;
    }
    writer.WriteEndArray().WriteEndObject();
    writer.Close();
}

void TJsonEntityCollectionWriter::SerializeCursor(Orm::ICriteriaCursor& Cursor) {
    // The cursor supplies the base class unless Start was already called.
    Start(Cursor.BaseClass());
    while (Cursor.Next()) SerializeItem(Cursor.Fetch());
}

// ---------------------------------------------------------------------------------------
// Property

TJsonPropertyWriter::TJsonPropertyWriter(Base::TStream& AStream, TRestOrmModel& AModel, std::string ABaseUrl)
    : TRestPayloadWriter(AStream, AModel, ABaseUrl),
      FEntityWriter(std::make_unique<TJsonEntityWriter>(AStream, AModel, std::move(ABaseUrl))) {}

void TJsonPropertyWriter::WriteProperty(Base::TObject& AObject, const TRestSimpleProperty& Prop) {
    Base::TJsonWriter& writer = FEntityWriter->Writer();
    const Base::TRttiField& field = Prop.MemberInfo()->Member();
    // The body is {"value": <property value>}.
    writer.WriteBeginObject().WriteName("value");
    FEntityWriter->Serializer().WriteValue(writer, field.Address(&AObject), *field.Type);
    writer.WriteEndObject();
}

// ---------------------------------------------------------------------------------------
// Operation result

void TJsonResultWriter::WriteArgument(const Base::TValue& Value, const Base::TRttiType* Type) {
    // Dates, times and enumerations are written as text; for example, enumeration ordinal 2 is
    // written as the name EnumName gives for it. Empty values, unknown types and every other kind
    // go through WriteTaggedValue.
    if (Type != nullptr && !Value.IsEmpty()) {
        switch (Type->Kind) {
            case Base::TTypeKind::Date:
                FWriter->WriteString(Base::DateToText(Base::ValueTo<Base::TDateTime>(Value)));
                return;
            case Base::TTypeKind::Time:
                FWriter->WriteString(Base::TimeToText(Base::ValueTo<Base::TDateTime>(Value)));
                return;
            case Base::TTypeKind::Enumeration:
                FWriter->WriteString(Type->EnumName(Base::ValueTo<int32_t>(Value)));
                return;
            default: break;
        }
    }
    Base::WriteTaggedValue(*FWriter, Value);
}

void TJsonResultWriter::WriteObject(const TRestResultValue& ResultValue, const Base::TRttiType& Type) {
    // The object comes from the storage address through the type's Object accessor when Data is
    // set, else from the TValue.
    Base::TObject* object =
        ResultValue.Data != nullptr ? Type.Object(ResultValue.Data) : Base::ObjectOf(ResultValue.Value);
    // The declaring class is the type's registered class, else the object's runtime class. With
    // neither (no class and a null object), null is written.
    const Base::TRttiClass* declared =
        Type.ClassType ? Base::TRttiRegistry::Instance().FindClass(*Type.ClassType) : nullptr;
    if (declared == nullptr && object != nullptr) declared = Base::TRttiRegistry::Instance().ClassOf(*object);
    if (declared != nullptr) {
        FSerializer->WriteObject(*FWriter, object, *declared);
    } else {
        FWriter->WriteNull();
    }
}

void TJsonResultWriter::WriteResult(const TRestResultValue& ResultValue, const std::vector<Base::TValue>& Args,
                                    const TRestAction& Action) {
    // Clearing first makes WrittenObjects report only what this call wrote.
    FSerializer->ClearWrittenObjects();
    const Base::TRttiType* type = ResultValue.Type;
    // A single-object result is the whole body, with no {"value": ...} wrapper.
    if (Action.IsResultSingleObject() && type != nullptr && type->Object) {
        WriteObject(ResultValue, *type);
        FWriter->Close();
        return;
    }
    FWriter->WriteBeginObject();
    if (type != nullptr) {
        // With output parameters the result is named "result", for example {"result":5,"count":3};
        // otherwise it is named "value".
        FWriter->WriteName(Action.HasOutputParams() ? "result" : "value");
        // Values held at a storage address whose kind is not Class, such as lists, are serialized
        // from that address.
        if (ResultValue.Data != nullptr && type->Kind != Base::TTypeKind::Class) {
            FSerializer->WriteValue(*FWriter, ResultValue.Data, *type);
        } else if (type->Object) {
            WriteObject(ResultValue, *type);
        } else {
            WriteArgument(ResultValue.Value, type);
        }
    }
    const auto& params = Action.Parameters();
    // Parameters and Args are paired by index, and the loop stops at the shorter of the two.
    for (size_t i = 0; i < params.size() && i < Args.size(); ++i) {
        if (!params[i]->Output()) continue;
        FWriter->WriteName(params[i]->Name());
        WriteArgument(Args[i], params[i]->RttiType());
    }
    FWriter->WriteEndObject();
    FWriter->Close();
}

// ---------------------------------------------------------------------------------------
// Service document and error

void TJsonServiceDocumentWriter::WriteDocument() {
    Base::TJsonWriter writer(FStream);
    writer.SetIndentLength(4);
    writer.WriteBeginObject().WriteName("value").WriteBeginArray();
    for (const auto& schema : FModel.Schemas()) {
        for (const auto& container : schema->EntityContainers()) {
            for (const auto& set : container->EntitySets()) {
                writer.WriteBeginObject();
                writer.WriteName("name").WriteString(set->Name());
                // The entity set's URL is percent-encoded.
                writer.WriteName("url").WriteString(Web::TWebUtils::PercentEncode(TRestModel::EntitySetUrl(*set)));
                writer.WriteEndObject();
            }
        }
    }
    writer.WriteEndArray().WriteEndObject();
    writer.Close();
}

void TJsonErrorWriter::WriteError(const std::string& ErrorCode, const std::string& ErrorMessage) {
    Base::TJsonWriter writer(FStream);
    writer.SetIndentLength(4);
    // The body is {"error":{"code":...,"message":...}}.
    writer.WriteBeginObject().WriteName("error").WriteBeginObject();
    writer.WriteName("code").WriteString(ErrorCode);
    writer.WriteName("message").WriteString(ErrorMessage);
    writer.WriteEndObject().WriteEndObject();
    writer.Close();
}

}  // namespace Rest
