/*
 * Builds exception messages and reports. Format fills the placeholders of documented message
 * formats with text arguments. DescribeException turns any caught exception into the class name
 * and message that clients see, and uses TypeName for exceptions from outside our hierarchy;
 * TypeName demangles the C++ type name and keeps only its last component.
 */
#include "Base.Exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace Base {

Exception::Exception(std::string message) : Exception("Exception", std::move(message)) {}

Exception::Exception(std::string className, std::string message)
    : FClassName(std::move(className)), FMessage(std::move(message)) {}

std::string Format(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(format.size() + 32);
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A '%' that ends the format introduces nothing, so it is copied as is.
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // "%2:s" picks the argument by index; the next plain "%s" continues after it.
        size_t spec = i + 1;
        size_t index = next;
        // Digits count as an index only when a ':' follows them. The index stops growing at 1000,
        // so a long run of digits cannot overflow; such a run then fails the ':' test.
        if (format[spec] >= '0' && format[spec] <= '9') {
            size_t digitsEnd = spec;
            index = 0;
            while (digitsEnd < format.size() && format[digitsEnd] >= '0' && format[digitsEnd] <= '9' && index < 1000) {
                index = index * 10 + static_cast<size_t>(format[digitsEnd++] - '0');
            }
            if (digitsEnd >= format.size() || format[digitsEnd] != ':') {
                // Not an indexed placeholder: only the '%' is copied here, and the digits follow
                // as plain text on the next steps.
                out += c;
                continue;
            }
            spec = digitsEnd + 1;
        }
        // Both letters take a text argument. Example: "%1:s and %s" with {"a","b","c"} gives "b
        // and c", since next becomes 2 after index 1.
        if (spec < format.size() && (format[spec] == 's' || format[spec] == 'd') && index < args.size()) {
            out += *(args.begin() + index);
            next = index + 1;
            i = spec;
            continue;
        }
        out += c;
    }
    return out;
}

TExceptionDescription DescribeException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return {e.ClassName(), e.Message()};
    } catch (const std::exception& e) {
        return {TypeName(typeid(e)), e.what()};
    } catch (...) {
        return {"Exception", "Unknown exception"};
    }
}

std::string TypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, which free releases here; when it fails, status
    // is non-zero and the raw type name is kept.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    // Only the last component: namespaces are not part of the names clients see.
    const size_t colon = name.rfind("::", name.find('<'));
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace Base
