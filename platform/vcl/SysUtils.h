// The run-time library's exceptions, integer conversion and formatting.
// Narrow text (AnsiString) is UTF-8 in std::string.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using AnsiString = std::string;
using String = std::string;

// The base class of the library's exceptions: carries its message text.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

class EConvertError : public Exception {
    using Exception::Exception;
};
class EStreamError : public Exception {
    using Exception::Exception;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EClassNotFound : public EReadError {
    using EReadError::EReadError;
};
class EInvalidOperation : public Exception {
    using Exception::Exception;
};
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};

namespace vcl {
// Leading blanks, an optional sign, then decimal digits or hexadecimal digits after
// "$", "x" or "0x"; 32-bit; nothing may follow. False when the text does not convert.
bool TryStrToInt(const std::string& text, int& value);
} // namespace vcl

int StrToInt(const std::string& text); // throws EConvertError
int StrToIntDef(const std::string& text, int defaultValue);
std::string IntToStr(std::int64_t value);
std::string IntToHex(std::uint64_t value, int digits);

// Format with the directives %d (signed decimal), %u, %x (upper-case unsigned hexadecimal,
// no leading zeros), %s and %%; optional width and "-" (left justify), ".n" precision for
// %d/%x (minimum digits). A directive without a matching argument throws EConvertError.
using FormatArg = std::variant<std::int64_t, std::string>;
std::string Format(const std::string& format, const std::vector<FormatArg>& args);

// Comparison without regard to letter case (ASCII letters and, through the locale-aware
// comparison, other letters).
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(const std::string& text);
std::string LowerCase(const std::string& text);
std::string Trim(const std::string& text);
std::string ExtractFileExt(const std::string& fileName);
bool FileExists(const std::string& fileName);

class EStringListError : public Exception {
    using Exception::Exception;
};
class EOutOfResources : public Exception {
    using Exception::Exception;
};
