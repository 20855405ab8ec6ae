/*
 * Implements the entity-set operations a request handler dispatches to: listing and counting,
 * reading an entity, a property or its raw value, and the create, replicate, update, upsert, merge
 * and delete writes. Query options are parsed once into FQueryInfo and applied to every criteria
 * built. URL keys pass through KeyId and FindByKey, which also follows navigation steps. Writes
 * run CheckWrite before anything changes, then read the body, raise the "-ing" event, flush and
 * refresh inside a transaction, and raise the "-ed" event and write the entity after it returns.
 * Listings stream through TSpillingBody.
 */
#include "Rest.Server.EntitySetOperations.h"

#include <algorithm>
#include <limits>

#include "Orm.Commands.Exceptions.h"
#include "Orm.Commands.Performer.h"
#include "Orm.Criteria.Linq.h"
#include "Orm.Criteria.Projections.h"
#include "Rest.Exceptions.h"
#include "Rest.Model.Exceptions.h"
#include "Rest.Orm.CriteriaBuilder.h"
#include "Rest.Payload.Json.Reader.h"
#include "Rest.Payload.Json.Writer.h"
#include "Rest.Server.RequestHandler.h"
#include "Rest.Utils.h"
#include "Web.Utils.h"

namespace Rest {

namespace {

// The JSON text of a property's value with one pair of enclosing quotes taken off, so that
// a date-time reads as the bare text of its JSON form.
std::string UnquotedJsonText(TRestOrmModel& model, Base::TObject& entity, const TRestSimpleProperty& prop) {
    std::string text;
    Base::TStringSink sink(text);
    const auto writer = IndentedJsonWriter(sink);
    const Base::TRttiField& field = prop.MemberInfo()->Member();
    TRestJsonServerSerializer(model).WriteValue(*writer, field.Address(&entity), *field.Type);
    writer->Close();
    // Only text that both starts and ends with a quote loses them: "abc" becomes abc, while a
    // number such as 42 stays 42.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// Keys compare by value: the URL reads an integer key as one width, the entity may hold
// another.
bool SameKey(const Base::TValue& a, const Base::TValue& b) {
    const auto integral = [](const Base::TValue& v) { return v.Is<int32_t>() || v.Is<int64_t>(); };
    // An int32_t 7 and an int64_t 7 both widen to int64_t and match; any other pair compares as
    // variants.
    if (integral(a) && integral(b)) return Base::ValueTo<int64_t>(a) == Base::ValueTo<int64_t>(b);
    return static_cast<const Base::TValueVariant&>(a) == static_cast<const Base::TValueVariant&>(b);
}

// The simple property of `type` stored in `column`; null for none.
const TRestSimpleProperty* PropertyOfColumn(const TRestEntityType& type, const Orm::TColumn* column) {
    // A column without an optimization has no member to match, so the refusal names no property.
    if (column == nullptr || column->Optimization == nullptr) return nullptr;
    for (const auto& property : type.Properties()) {
        const Orm::TRttiOptimization* member = property->MemberInfo();
        // Matched by the identity of the member object, not by name.
        if (member != nullptr && &member->Member() == &column->Optimization->Member()) return property.get();
    }
    return nullptr;
}

// A value of the client's that the database refused: the client's mistake (400), with the
// member named where the refusal tells which.
ERestHttpException ClientValueError(const Orm::EOrmValueRefused& refusal, const TRestEntityType& type) {
    const TRestSimpleProperty* property = PropertyOfColumn(type, refusal.Column());
    const std::string subject = property ? Base::Format("The value of \"%s\"", {property->Name()}) : "A value";
    switch (refusal.Refusal()) {
        case Base::TStoreRefusal::TooLong: {
            // The limit is added only when a property was found and the column declares a positive
            // length: Length 50 gives ": at most 50 characters".
            const std::string limit =
                property && refusal.Column()->Length > 0
                    ? Base::Format(": at most %d characters", {std::to_string(refusal.Column()->Length)})
                    : std::string();
            return ERestHttpException(400, subject + " is too long" + limit, "ValueTooLong");
        }
        case Base::TStoreRefusal::OutOfRange:
            return ERestHttpException(400, subject + " is out of range", "ValueOutOfRange");
        // Any other refusal kind becomes a generic constraint violation, its message folded onto
        // one line.
        default:
            return ERestHttpException(400,
                                      subject + " violates a constraint: " + TRestUtils::OneLine(refusal.Message()),
                                      "ConstraintViolation");
    }
}

// A listing's body: held in memory while it is small, so that a small answer still goes out
// whole with its length (and the compression threshold sees that length); once it would
// pass `limit`, what is held and every later write go straight to the response, which then
// leaves chunked, so that a set of any size costs no more memory than one chunk.
class TSpillingBody final : public Base::TStream {
public:
    TSpillingBody(Web::THttpServerResponse& response, size_t limit) : FResponse(response), FLimit(limit) {}

    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void* buffer, size_t count) override {
        // With a limit of 65536, writes of 40000 and 20000 bytes are held (60000); a further 10000
        // would make 70000, so the 60000 held bytes go out, then the 10000, and FSent becomes
        // 70000.
        if (!FSpilled && FHeld.size() + count <= FLimit) {
            FHeld.append(static_cast<const char*>(buffer), count);
            return count;
        }
        if (!FSpilled) {
            FSpilled = true;
            FResponse.Content().WriteBuffer(FHeld);
            FSent = FHeld.size();
            // Swapping with an empty string releases the held buffer's memory, which clear() may
            // keep.
            std::string().swap(FHeld);
        }
        FResponse.Content().WriteBuffer(buffer, count);
        FSent += count;
        return count;
    }
    int64_t Seek(int64_t offset, Base::TSeekOrigin origin) override {
        // Positions are judged against Size(), which counts bytes sent once the body has spilled.
        return Base::ForwardOnlySeek(Size(), offset, origin, "A listing's body can only be appended to");
    }
    int64_t Size() override { return static_cast<int64_t>(FSpilled ? FSent : FHeld.size()); }

    // The whole body while it was small enough to hold; none once it went out in pieces.
    const std::string* Held() const { return FSpilled ? nullptr : &FHeld; }

private:
    Web::THttpServerResponse& FResponse;
    const size_t FLimit;
    std::string FHeld;
    bool FSpilled = false;
    size_t FSent = 0;
};

// Bodies up to this size go out whole with a content length, as every other answer does.
constexpr size_t HeldListingBytes = 65536;

}  // namespace

TRestEntitySetOperations::TRestEntitySetOperations(TRestRequestHandler& handler) : FHandler(handler) {}

TRestEntitySetOperations::~TRestEntitySetOperations() = default;

// Precondition: the resource info names an entity set.
const TRestEntityType& TRestEntitySetOperations::SetEntityType() const {
    return *FHandler.GetResourceInfo().EntitySet()->EntityType();
}

const Base::TRttiClass& TRestEntitySetOperations::SetEntityClass() const {
    return FHandler.GetXModel().GetEntityTypeClass(SetEntityType());
}

// Parsed and solved once per request from the raw query string; later calls reuse it, so a bad
// option fails at the first call.
TRestQueryInfo& TRestEntitySetOperations::QueryInfo() {
    if (FQueryInfo == nullptr) {
        auto info = std::make_unique<TRestQueryInfo>(SetEntityType(), FHandler.GetRequest().Uri().OriginalQuery());
        info->Solve();
        FQueryInfo = std::move(info);
    }
    return *FQueryInfo;
}

IRestJsonExpander* TRestEntitySetOperations::Expander() {
    // Null when the query asks for no expansion; otherwise one expander is made and kept for the
    // request.
    if (QueryInfo().ExpandItems().empty()) return nullptr;
    if (FExpander == nullptr) FExpander = std::make_unique<TServerExpander>(QueryInfo());
    return FExpander.get();
}

void TRestEntitySetOperations::ApplyQuery(Orm::TCriteria& criteria) {
    // An empty query leaves the criteria untouched and skips the builder.
    if (!QueryInfo().IsEmpty()) TRestCriteriaBuilder(QueryInfo()).UpdateCriteria(criteria);
}

int64_t TRestEntitySetOperations::CountRows(const Orm::TCriteria& criteria) const {
    // Works on a clone, so the caller's criteria keep their paging and order; paging is reset and
    // orders dropped so the count covers every matching row: $top=10&$skip=20 over 95 rows counts
    // 95.
    const auto count = criteria.Clone();
    count->Take(-1).Skip(0).ClearOrders();
    count->SetProjections(Orm::TProjections::Sql("Count(*)", &Base::TypeOf<int64_t>()));
    return Base::ValueTo<int64_t>(count->UniqueValue()->GetValue(0));
}

void TRestEntitySetOperations::ListEntitySet() {
    Orm::TObjectManager& manager = FHandler.Context().GetManager();
    const auto criteria = manager.CreateCriteria(SetEntityClass());
    ApplyQuery(*criteria);
    // Listeners get the criteria after the query options are applied and before it is counted or
    // opened.
    FHandler.GetXModule().Events().OnEntityList.Raise(FHandler, *criteria);

    // A count path answers the number as plain text and writes no collection.
    if (FHandler.GetResourceInfo().IsCount()) {
        FHandler.CheckAcceptText("text/plain");
        WriteText(std::to_string(CountRows(*criteria)));
        return;
    }
    Web::THttpServerResponse& response = FHandler.GetResponse();
    TSpillingBody body(response, HeldListingBytes);
    const auto writer = FHandler.GetXModule().PayloadFactory().CreateEntityCollectionWriter(body);
    Configure(*writer);
    if (QueryInfo().InlineCount() == TQueryInlineCount::AllPages) {
        const int64_t total = CountRows(*criteria);
        // Totals above INT_MAX are clamped, as the writer takes an int.
        writer->SetInlineCount(static_cast<int>(std::min<int64_t>(total, std::numeric_limits<int>::max())));
    }
    // Checked before any row is read or written, so a refused accept leaves the response empty.
    FHandler.CheckAcceptJson(writer->ContentType());
    // Status and type go first: a large body starts leaving while rows are still read.
    response.SetStatusCode(200);
    response.SetContentType(writer->ContentType());
    // Each row's object is written and let go, so the manager keeps none of them; but where
    // every object met again is to be written as a reference, an object freed could be taken
    // for a later one at the same address, so those rows stay with the manager.
    const bool referencesKept = FHandler.GetSerializeInstanceRef() == Base::TInstanceRefSerialization::Always;
    const auto cursor =
        criteria->Open(referencesKept ? Orm::TCursorObjects::Managed : Orm::TCursorObjects::UntilNextRow);
    writer->Start(cursor->BaseClass());
    while (cursor->Next()) writer->SerializeItem(cursor->Fetch());
    writer->Finish();
    // A spilled body is already in the response; only a held one is sent here, with its length.
    if (const std::string* held = body.Held()) SendBody(writer->ContentType(), *held);
}

Base::TValue TRestEntitySetOperations::KeyId() const {
    const std::string& key = FHandler.GetResourceInfo().Key();
    TRestKeyId id;
    try {
        id = FHandler.GetXModel().KeyPredicateToId(key, SetEntityType());
    } catch (const EConvertFromUrlError& e) {
        // The client wrote the key: a key that does not read is its mistake, not ours.
        throw ERestHttpException(400, e.Message(), "ConvertFromUrlError");
    }
    // A missing or composite key finds nothing in this set, so the answer is 404.
    if (id.IsEmpty() || id.Composite) throw ERestHttpEntityNotFound();
    return id.Value();
}

Base::TObject* TRestEntitySetOperations::FindById(const Base::TValue& id) {
    Orm::TObjectManager& manager = FHandler.Context().GetManager();
    const auto criteria = manager.CreateCriteria(SetEntityClass());
    criteria->Add(Orm::TLinq::IdEq(id));
    ApplyQuery(*criteria);
    return criteria->UniqueObject();
}

Base::TObject& TRestEntitySetOperations::FindByKey() {
    TRestResourceInfo& info = FHandler.GetResourceInfo();
    // A path count above one is refused as unsupported.
    if (info.PathCount() > 1) throw ERestHttpUnsupportedPath();
    Base::TObject* entity = FindById(KeyId());
    // Each navigation step reads the next linked entity; a null link stops the walk and ends in
    // 404.
    for (const TNavigationPathItem& step : info.NavPath()) {
        if (entity == nullptr) break;
        entity = FHandler.GetXModel().GetNavigationPropertyValue(*entity, *step.FNavProp, true);
    }
    if (entity == nullptr) throw ERestHttpEntityNotFound();
    return *entity;
}

void TRestEntitySetOperations::GetEntity() {
    Base::TObject& entity = FindByKey();
    FHandler.GetXModule().Events().OnEntityGet.Raise(FHandler, entity);
    FHandler.GetResponse().SetStatusCode(200);
    WriteEntity(entity);
}

void TRestEntitySetOperations::GetProperty() {
    Base::TObject& entity = FindByKey();
    FHandler.GetXModule().Events().OnEntityGet.Raise(FHandler, entity);
    std::string body;
    Base::TStringSink stream(body);
    const auto writer = FHandler.GetXModule().PayloadFactory().CreatePropertyWriter(stream);
    FHandler.CheckAcceptJson(writer->ContentType());
    writer->WriteProperty(entity, *FHandler.GetResourceInfo().FinalProp());
    writer->Flush();
    // The status is set only after the property was written into memory, so a failure while
    // writing leaves the response to the exception step.
    FHandler.GetResponse().SetStatusCode(200);
    SendBody(writer->ContentType(), body);
}

void TRestEntitySetOperations::GetPropertyValue() {
    Base::TObject& entity = FindByKey();
    FHandler.CheckAcceptText("text/plain");
    const TRestSimpleProperty& prop = *FHandler.GetResourceInfo().FinalProp();
    const Base::TValue value = FHandler.GetXModel().GetPropertyValue(entity, prop);
    FHandler.GetXModule().Events().OnEntityGet.Raise(FHandler, entity);
    // An empty value answers 204 with no body, keeping the text/plain type.
    if (value.IsEmpty()) {
        FHandler.GetResponse().SetContentType("text/plain");
        FHandler.GetResponse().SetStatusCode(204);
        return;
    }
    // Strings go out as they are; any other value uses its JSON text without quotes.
    WriteText(value.Is<std::string>() ? value.As<std::string>() : UnquotedJsonText(FHandler.GetXModel(), entity, prop));
}

std::unique_ptr<Base::TObject> TRestEntitySetOperations::ReadNewEntity() {
    std::unique_ptr<Base::TObject> entity;
    ReadBody([&](TJsonEntityReader& reader) { entity = reader.CreateEntity(SetEntityType()); });
    // A body from which the reader makes no entity is the client's mistake.
    if (entity == nullptr) throw ERestHttpException(400, "The request body holds no entity", "EntityExpected");
    return entity;
}

void TRestEntitySetOperations::ReadIntoEntity(Base::TObject& entity, const Base::TValue& id) {
    ReadBody([&](TJsonEntityReader& reader) { reader.ReadEntity(entity); });
    // The key read from the body must equal the URL's by SameKey, so a body cannot move the entity
    // to another key.
    if (!SameKey(FHandler.Context().GetManager().Explorer().GetIdValue(entity), id)) {
        throw ERestHttpException(400, "The key in the request body differs from the key in the URL", "KeyMismatch");
    }
}

template <class TRead>
void TRestEntitySetOperations::ReadBody(TRead read) {
    const Base::TBytes& content = FHandler.GetRequest().Content();
    Base::TMemorySource stream(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    TJsonEntityReader reader(stream, FHandler.GetXModel());
    reader.SetUnknownMemberHandling(FHandler.GetUnknownMemberHandling());
    // The reader names the type it reads, so the check follows its creation; nothing is read
    // before the check passes.
    FHandler.CheckRequestContentType(reader.ContentType());
    read(reader);
}

void TRestEntitySetOperations::CheckWrite() {
    // Every refusal runs here, before the transaction: the request body's type, the accept header
    // and writer settings, the flush-mode header (which throws on a bad value), and the expand
    // options through Expander, so a refused write has changed nothing.
    const std::string contentType = FHandler.GetXModule().PayloadFactory().ContentType();
    FHandler.CheckRequestContentType(contentType);
    FHandler.CheckJsonAnswer(contentType);
    FHandler.GetFlushMode();
    Expander();
}

template <class TOperation>
void TRestEntitySetOperations::InTransaction(TOperation operation) {
    try {
        // A value the database refuses anywhere inside, flush included, becomes a 400 naming the
        // set's property; other exceptions pass through unchanged.
        Orm::RunInTransaction(FHandler.Context().GetManager().Connection(), operation);
    } catch (const Orm::EOrmValueRefused& refusal) {
        throw ClientValueError(refusal, SetEntityType());
    }
}

void TRestEntitySetOperations::Flush(Base::TObject& entity) {
    Orm::TObjectManager& manager = FHandler.Context().GetManager();
    // Single flushes only this entity; any other mode flushes every change the manager holds.
    if (FHandler.GetFlushMode() == TRestFlushMode::Single) {
        manager.Flush(entity);
    } else {
        manager.Flush();
    }
}

void TRestEntitySetOperations::CreateEntity() {
    CheckWrite();
    Orm::TObjectManager& manager = FHandler.Context().GetManager();
    TRestModuleEvents& events = FHandler.GetXModule().Events();
    Base::TObject* saved = nullptr;
    InTransaction([&] {
        std::unique_ptr<Base::TObject> entity = ReadNewEntity();
        events.OnEntityInserting.Raise(FHandler, *entity);
        // The manager owns the entity after Save; `saved` points at it for the rest of the
        // request.
        saved = &manager.Save(std::move(entity));
        // Reloaded so the answer shows the row as the database stored it.
        manager.Refresh(*saved);
    });
    // The inserted event and the answer follow the transaction, so a failure inside raises
    // neither.
    events.OnEntityInserted.Raise(FHandler, *saved);
    AnswerWritten(201, *saved);
}

void TRestEntitySetOperations::ReplicateEntity() {
    CheckWrite();
    Orm::TObjectManager& manager = FHandler.Context().GetManager();
    TRestModuleEvents& events = FHandler.GetXModule().Events();
    Base::TObject* managed = nullptr;
    InTransaction([&] {
        const std::unique_ptr<Base::TObject> entity = ReadNewEntity();
        events.OnEntityInserting.Raise(FHandler, *entity);
        // Replicate returns a managed entity distinct from the one read, which the unique_ptr
        // frees at the lambda's end.
        managed = &manager.Replicate(*entity);
        Flush(*managed);
        manager.Refresh(*managed);
    });
    events.OnEntityInserted.Raise(FHandler, *managed);
    AnswerWritten(201, *managed);
}

void TRestEntitySetOperations::UpdateEntity() {
    const Base::TValue id = KeyId();
    CheckWrite();
    Orm::TObjectManager& manager = FHandler.Context().GetManager();
    TRestModuleEvents& events = FHandler.GetXModule().Events();
    Base::TObject* managed = nullptr;
    InTransaction([&] {
        // The update writes without reading first, and an update of no row would pass for
        // a success.
        const auto existing = manager.CreateCriteria(SetEntityClass());
        existing->Add(Orm::TLinq::IdEq(id));
        if (CountRows(*existing) == 0) throw ERestHttpEntityNotFound();
        // A fresh object holding only the key is attached as updated, then the body is read into
        // it, so members the body leaves out keep the values the class gives a new object.
        std::unique_ptr<Base::TObject> fresh = SetEntityClass().Create();
        manager.Explorer().SetIdValue(*fresh, id);
        managed = &manager.Update(std::move(fresh));
        ReadIntoEntity(*managed, id);
        events.OnEntityModifying.Raise(FHandler, *managed);
        Flush(*managed);
        manager.Refresh(*managed);
    });
    events.OnEntityModified.Raise(FHandler, *managed);
    AnswerWritten(200, *managed);
}

void TRestEntitySetOperations::UpsertEntity() {
    const Base::TValue id = KeyId();
    CheckWrite();
    Orm::TObjectManager& manager = FHandler.Context().GetManager();
    TRestModuleEvents& events = FHandler.GetXModule().Events();
    Base::TObject* managed = nullptr;
    InTransaction([&] {
        const std::unique_ptr<Base::TObject> entity = ReadNewEntity();
        // A key in the body wins over the one in the URL.
        if (!manager.Explorer().HasIdValue(*entity)) manager.Explorer().SetIdValue(*entity, id);
        // Merge returns the managed entity for this key; the read copy is freed when the lambda
        // ends.
        managed = &manager.Merge(*entity);
        events.OnEntityModifying.Raise(FHandler, *managed);
        Flush(*managed);
        manager.Refresh(*managed);
    });
    events.OnEntityModified.Raise(FHandler, *managed);
    AnswerWritten(200, *managed);
}

void TRestEntitySetOperations::MergeEntity() {
    CheckWrite();
    Orm::TObjectManager& manager = FHandler.Context().GetManager();
    TRestModuleEvents& events = FHandler.GetXModule().Events();
    Base::TObject* entity = nullptr;
    InTransaction([&] {
        // Unlike update, merge loads the stored row and lays the body over it, so omitted members
        // keep their stored values; the key to match is the loaded entity's own.
        entity = &FindByKey();
        ReadIntoEntity(*entity, manager.Explorer().GetIdValue(*entity));
        events.OnEntityModifying.Raise(FHandler, *entity);
        Flush(*entity);
        manager.Refresh(*entity);
    });
    events.OnEntityModified.Raise(FHandler, *entity);
    AnswerWritten(200, *entity);
}

void TRestEntitySetOperations::DeleteEntity() {
    Orm::TObjectManager& manager = FHandler.Context().GetManager();
    TRestModuleEvents& events = FHandler.GetXModule().Events();
    // The deleted-event listeners still get to see the entity.
    manager.DeferDestruction = true;
    // Options that do not parse refuse the request before its transaction begins.
    QueryInfo();
    Base::TObject* entity = nullptr;
    InTransaction([&] {
        entity = &FindByKey();
        events.OnEntityDeleting.Raise(FHandler, *entity);
        manager.Remove(*entity);
    });
    events.OnEntityDeleted.Raise(FHandler, *entity);
    // A delete answers 204 and writes no entity back.
    FHandler.GetResponse().SetStatusCode(204);
}

void TRestEntitySetOperations::AnswerWritten(int statusCode, Base::TObject& entity) {
    FHandler.GetResponse().SetStatusCode(statusCode);
    // Only a 201 gets a location header, pointing at the new entity's canonical URL.
    if (statusCode == 201) SetLocation(entity);
    WriteEntity(entity);
}

void TRestEntitySetOperations::SetLocation(Base::TObject& entity) {
    // The canonical URL is percent-encoded, then made absolute by the handler.
    const std::string url = Web::TWebUtils::PercentEncode(FHandler.GetXModel().CanonicalUrl(entity));
    FHandler.GetResponse().Headers().SetValue("location", FHandler.AbsoluteUrl(url));
}

void TRestEntitySetOperations::Configure(IEntitySettings& writer) {
    writer.SetExpandLevel(FHandler.GetExpandLevel());
    writer.SetExpander(Expander());
    writer.SetSerializeInstanceRef(FHandler.GetSerializeInstanceRef());
    writer.SetSerializeInstanceType(FHandler.GetSerializeInstanceType());
}

void TRestEntitySetOperations::WriteEntity(Base::TObject& entity) {
    std::string body;
    Base::TStringSink stream(body);
    const auto writer = FHandler.GetXModule().PayloadFactory().CreateEntityWriter(stream);
    Configure(*writer);
    FHandler.CheckAcceptJson(writer->ContentType());
    // Written whole into memory, then sent with its length; only the listing streams its body.
    writer->WriteEntity(&entity, SetEntityClass());
    SendBody(writer->ContentType(), body);
}

void TRestEntitySetOperations::WriteText(const std::string& text) {
    FHandler.GetResponse().SetStatusCode(200);
    SendBody("text/plain", text);
}

void TRestEntitySetOperations::SendBody(const std::string& contentType, const std::string& body) {
    Web::THttpServerResponse& response = FHandler.GetResponse();
    response.SetContentType(contentType);
    // The length is always the size of the in-memory body.
    response.SetContentLength(static_cast<int64_t>(body.size()));
    response.Content().WriteBuffer(body);
}

}  // namespace Rest
