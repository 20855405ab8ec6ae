/*
 * Events through which the application takes part in a request: inserts, modifications, deletes,
 * reads, lists and failures. Each TEvent keeps its listeners with numbered subscriptions. Raise
 * builds an argument object only when some listener exists, then passes that same object to each
 * listener in order, so a later listener sees what an earlier one changed. The argument classes
 * hold references to the running request's handler, entity or criteria, so they are valid only
 * while the event is being raised. TRestModuleEvents gathers one event per point.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Base.Exceptions.h"
#include "Base.Rtti.h"

namespace Orm {
class TCriteria;
}

namespace Rest {

class TRestRequestHandler;

// Listeners called in the order they subscribed. Subscribing happens while the module is
// built; while requests run the list is only read.
template <class TArgs>
class TEvent {
public:
    using TListener = std::function<void(TArgs&)>;
    using TSubscription = size_t;

    // Ids are pre-incremented, so the first subscription is 1 and an id is never handed out twice,
    // even after unsubscribing.
    TSubscription Subscribe(TListener listener) {
        FListeners.emplace_back(++FLastSubscription, std::move(listener));
        return FLastSubscription;
    }
    void Unsubscribe(TSubscription subscription) {
        // Removes the listener with that id; an id that is unknown or already removed changes
        // nothing.
        std::erase_if(FListeners, [&](const auto& entry) { return entry.first == subscription; });
    }
    // Raising is skipped entirely when this is false, so no arguments are built for nobody.
    bool HasListeners() const { return !FListeners.empty(); }
    void Invoke(TArgs& args) const {
        // The arguments are passed by reference, so any change a listener makes is what the raiser
        // reads back afterwards.
        for (const auto& [subscription, listener] : FListeners) listener(args);
    }
    // Builds the arguments and calls every listener, when there is any.
    template <class... TArgValues>
    void Raise(TArgValues&&... values) const {
        if (!HasListeners()) return;
        // The values are forwarded to the argument type's constructor, e.g. Raise(handler, entity)
        // for a TRestEntityArgs event.
        TArgs args(std::forward<TArgValues>(values)...);
        Invoke(args);
    }

private:
    std::vector<std::pair<TSubscription, TListener>> FListeners;
    TSubscription FLastSubscription = 0;
};

// Holds a reference to the handler, so an argument object must not outlive the request it was
// raised for.
class TRestModuleArgs {
public:
    explicit TRestModuleArgs(TRestRequestHandler& handler) : FHandler(handler) {}
    TRestRequestHandler& Handler() const { return FHandler; }

private:
    TRestRequestHandler& FHandler;
};

class TRestEntityArgs : public TRestModuleArgs {
public:
    TRestEntityArgs(TRestRequestHandler& handler, Base::TObject& entity) : TRestModuleArgs(handler), FEntity(entity) {}
    Base::TObject& Entity() const { return FEntity; }

private:
    Base::TObject& FEntity;
};

// These types add no members, but each gives its event a listener type of its own, so a listener
// for one event cannot be subscribed to another.
class TEntityInsertingArgs : public TRestEntityArgs {
    using TRestEntityArgs::TRestEntityArgs;
};
class TEntityInsertedArgs : public TRestEntityArgs {
    using TRestEntityArgs::TRestEntityArgs;
};
class TEntityModifyingArgs : public TRestEntityArgs {
    using TRestEntityArgs::TRestEntityArgs;
};
class TEntityModifiedArgs : public TRestEntityArgs {
    using TRestEntityArgs::TRestEntityArgs;
};
class TEntityDeletingArgs : public TRestEntityArgs {
    using TRestEntityArgs::TRestEntityArgs;
};
class TEntityDeletedArgs : public TRestEntityArgs {
    using TRestEntityArgs::TRestEntityArgs;
};
class TEntityGetArgs : public TRestEntityArgs {
    using TRestEntityArgs::TRestEntityArgs;
};

// Listeners may add conditions to the criteria before the list runs.
class TEntityListArgs : public TRestModuleArgs {
public:
    TEntityListArgs(TRestRequestHandler& handler, Orm::TCriteria& criteria)
        : TRestModuleArgs(handler), FCriteria(criteria) {}
    Orm::TCriteria& Criteria() const { return FCriteria; }

private:
    // A reference to the criteria the list will run, so conditions that listeners add apply to
    // that query.
    Orm::TCriteria& FCriteria;
};

enum class TModuleExceptionAction { SendError, RaiseException, Ignore };

// A failed request: listeners may change the status, code, message and what is done.
class TModuleExceptionArgs : public TRestModuleArgs {
public:
    // The action starts as SendError, so a failure is answered with the given status, code and
    // message unless a listener changes them.
    TModuleExceptionArgs(TRestRequestHandler& handler, const Base::Exception& exception, int statusCode,
                         std::string errorCode, std::string errorMessage)
        : TRestModuleArgs(handler),
          FException(exception),
          FStatusCode(statusCode),
          FErrorCode(std::move(errorCode)),
          FErrorMessage(std::move(errorMessage)) {}

    const Base::Exception& Exception() const { return FException; }
    TModuleExceptionAction Action() const { return FAction; }
    void SetAction(TModuleExceptionAction action) { FAction = action; }
    int StatusCode() const { return FStatusCode; }
    void SetStatusCode(int statusCode) { FStatusCode = statusCode; }
    const std::string& ErrorCode() const { return FErrorCode; }
    void SetErrorCode(std::string errorCode) { FErrorCode = std::move(errorCode); }
    const std::string& ErrorMessage() const { return FErrorMessage; }
    void SetErrorMessage(std::string errorMessage) { FErrorMessage = std::move(errorMessage); }

private:
    // Holds the exception by reference: it is valid only while the handler that raised the event
    // still holds the exception.
    const Base::Exception& FException;
    TModuleExceptionAction FAction = TModuleExceptionAction::SendError;
    int FStatusCode;
    std::string FErrorCode;
    std::string FErrorMessage;
};

// The points at which the module lets the application take part in a request.
struct TRestModuleEvents {
    TEvent<TEntityInsertingArgs> OnEntityInserting;
    TEvent<TEntityInsertedArgs> OnEntityInserted;
    TEvent<TEntityModifyingArgs> OnEntityModifying;
    TEvent<TEntityModifiedArgs> OnEntityModified;
    TEvent<TEntityDeletingArgs> OnEntityDeleting;
    TEvent<TEntityDeletedArgs> OnEntityDeleted;
    TEvent<TEntityGetArgs> OnEntityGet;
    TEvent<TEntityListArgs> OnEntityList;
    TEvent<TModuleExceptionArgs> OnModuleException;
};

}  // namespace Rest
