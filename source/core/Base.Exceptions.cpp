/*
 * Builds exceptions that carry a class name, "Exception" when none is given, and fills message
 * templates with text arguments taken in order.
 */
#include "Base.Exceptions.h"

#include <utility>

namespace Base {

Exception::Exception(std::string message) : Exception("Exception", std::move(message)) {}

Exception::Exception(std::string className, std::string message)
    : FClassName(std::move(className)), FMessage(std::move(message)) {}

// "%%" writes one "%", and "%s" or "%d" takes the next argument as text; a specifier past the last
// argument, any other letter and a trailing "%" are copied as written, so Format("%d%% of %s",
// {"5"}) gives "5% of %s".
std::string Format(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%' && i + 1 < format.size()) {
            const char spec = format[i + 1];
            if (spec == '%') {
                out += '%';
                ++i;
                continue;
            }
            if ((spec == 's' || spec == 'd') && next != args.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace Base
