/*
 * String helpers for the REST layer: splitting "Name(Key)" and dotted names, joining URL parts,
 * reading a boolean flag and flattening a message of several lines into one. Each function is
 * static and keeps no state.
 */
#include "Rest.Utils.h"

namespace Rest {

bool TRestUtils::GetNameAndKey(std::string_view Input, std::string& Name, std::string& Key) {
    const size_t open = Input.find('(');
    // The key runs from after "(" up to the last character. For "Orders(42)", open is 6 and the
    // key is substr(7, 10 - 6 - 2) = "42", with Name "Orders". "A()" and "(x)" are refused.
    if (open == std::string_view::npos || open < 1 || Input.size() <= 3 || Input.back() != ')') return false;
    const std::string_view key = Input.substr(open + 1, Input.size() - open - 2);
    if (key.empty()) return false;
    Name.assign(Input.substr(0, open));
    Key.assign(key);
    return true;
}

void TRestUtils::GetQualifiedName(std::string_view Input, std::string& Prefix, std::string& Name) {
    const size_t dot = Input.rfind('.');
    if (dot == std::string_view::npos) {
        Prefix.clear();
        Name.assign(Input);
        return;
    }
    Prefix.assign(Input.substr(0, dot));
    Name.assign(Input.substr(dot + 1));
}

std::string TRestUtils::CombineUrlFast(std::string_view Absolute, std::string_view Relative) {
    std::string url(Absolute);
    if (url.empty() || url.back() != '/') url += '/';
    url += Relative;
    return url;
}

bool TRestUtils::XSBoolean(std::string_view Text, bool Default) {
    if (Text.empty()) return Default;
    return Text == "true" || Text == "1" || Text == "yes";
}

std::string TRestUtils::OneLine(std::string_view Text) {
    std::string line;
    line.reserve(Text.size());
    for (size_t at = 0; at < Text.size(); ++at) {
        if (Text[at] != '\n' && Text[at] != '\r') {
            line += Text[at];
            continue;
        }
        while (at + 1 < Text.size() && (Text[at + 1] == '\n' || Text[at + 1] == '\r' || Text[at + 1] == '-')) ++at;
        if (at + 1 < Text.size()) line += "; ";
    }
    return line;
}

}  // namespace Rest
