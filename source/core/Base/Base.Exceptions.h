#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <typeinfo>

namespace Base {

// Root of every exception the system raises. Error codes shown to clients are derived
// from the class name, so each exception class passes its own documented name up.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);

    const std::string& ClassName() const noexcept { return FClassName; }
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

protected:
    Exception(std::string className, std::string message);

private:
    std::string FClassName;
    std::string FMessage;
};

// Declares an exception class `Name` deriving from `Parent` whose ClassName() is "Name".
// Subclasses of it pass their own name through the protected constructor.
#define QM_DECLARE_EXCEPTION(Name, Parent)                                                                     \
    class Name : public Parent {                                                                               \
    public:                                                                                                    \
        explicit Name(std::string message) : Parent(#Name, std::move(message)) {}                              \
                                                                                                               \
    protected:                                                                                                 \
        Name(std::string className, std::string message) : Parent(std::move(className), std::move(message)) {} \
    }

// A text that does not convert to the number or date asked for.
QM_DECLARE_EXCEPTION(EConvertError, Exception);

// Fills "%s" and "%d" placeholders in order with the given texts ("%%" is a literal %);
// "%1:s" takes the argument at that index and the next plain "%s" the one after it.
// A placeholder without an argument stays as written.
// Messages are written with the format strings the system documents, so this keeps them
// recognisable at the throw site.
std::string Format(std::string_view format, std::initializer_list<std::string_view> args);

// The class name and message of any exception, as reports show them: our own exceptions
// with their documented names, others by their C++ type, anything else as "Exception".
struct TExceptionDescription {
    std::string ClassName;
    std::string Message;
};
TExceptionDescription DescribeException(const std::exception_ptr& error);

// The unqualified, readable name of a C++ type ("bad_alloc" for std::bad_alloc), for
// reporting exceptions that did not come from our own hierarchy.
std::string TypeName(const std::type_info& type);

}  // namespace Base
