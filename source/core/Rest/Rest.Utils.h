#pragma once

#include <string>
#include <string_view>

namespace Rest {

class TRestUtils {
public:
    // Splits "Name(Key)": true when "(" comes after the first character, the text is longer
    // than three characters, ends with ")" and the key is not empty.
    static bool GetNameAndKey(std::string_view Input, std::string& Name, std::string& Key);
    // Splits at the last "."; the prefix is empty without one.
    static void GetQualifiedName(std::string_view Input, std::string& Prefix, std::string& Name);
    // Joins with exactly one "/" added when the absolute part does not end with one.
    static std::string CombineUrlFast(std::string_view Absolute, std::string_view Relative);
    // Empty gives the default; "true", "1" or "yes" (exact) give true; anything else false.
    static bool XSBoolean(std::string_view Text, bool Default);
    // A database's message of several lines as one for an error body: each line break, with
    // the dash Firebird starts its further lines with, becomes "; ".
    static std::string OneLine(std::string_view Text);
};

}  // namespace Rest
