/*
 * Converts between numbers and text, formats messages, compares and trims strings, and answers
 * simple questions about file names. Strings are byte strings: the number, format and trimming
 * code works byte by byte, while case conversion and comparison of texts beyond ASCII go through
 * QString as UTF-8. Integer parsing has one core, TryStrToInt, which reports failure by its
 * result; StrToInt turns that into an exception and StrToIntDef into a default. The functions keep
 * no state between calls.
 */
#include "vcl/SysUtils.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <climits>
#include <sys/stat.h>

namespace vcl {

// Accepts leading spaces, one sign, then decimal digits or hexadecimal ones after $, x or 0x.
// Anything else, trailing spaces included, gives false, and value is written only on success.
bool TryStrToInt(const std::string& text, int& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16, ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16, ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16, i += 2;
    }
    // Catches empty text as well as a sign or prefix with no digits after it.
    if (i >= text.size())
        return false;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Checked at each digit, so the 64-bit magnitude cannot wrap however long the text is.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    if (base == 16) {
        // Hexadecimal spells the 32-bit pattern: $FFFFFFFF is -1.
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        // Negation is done on unsigned bits, where wrapping is well defined: -$1 becomes
        // $FFFFFFFF, which is -1.
        if (negative)
            bits = 0u - bits;
        value = static_cast<int>(bits);
        return true;
    }
    // The negative range reaches one further, so -2147483648 is accepted while 2147483648 is not.
    if (negative ? magnitude > 2147483648ull : magnitude > 2147483647ull)
        return false;
    // Negated in 64 bits, because 2147483648 does not fit an int before its sign is applied.
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

} // namespace vcl

int StrToInt(const std::string& text)
{
    int value = 0;
    if (!vcl::TryStrToInt(text, value))
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

int StrToIntDef(const std::string& text, int defaultValue)
{
    int value = 0;
    return vcl::TryStrToInt(text, value) ? value : defaultValue;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string IntToHex(std::uint64_t value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Runs at least once, so that zero gives "0" and not an empty text.
    do {
        out.insert(out.begin(), hex[value & 0xF]);
        value >>= 4;
    } while (value);
    // The digit count is a minimum: 255 with 4 digits gives "00FF", and a longer number is not
    // cut.
    while (static_cast<int>(out.size()) < digits)
        out.insert(out.begin(), '0');
    return out;
}

// Copies the text and replaces each directive of the form %[-][width][.precision]letter, with s,
// d, u or x in either case, by the next argument. A missing argument, one of the wrong kind or an
// unknown letter throws EConvertError; arguments left over are ignored.
std::string Format(const std::string& format, const std::vector<FormatArg>& args)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (++i >= format.size())
            throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
        // A doubled percent sign gives one and uses up no argument.
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        bool left = false;
        if (format[i] == '-')
            left = true, ++i;
        int width = 0;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
            width = width * 10 + (format[i++] - '0');
        // -1 marks a precision that was not given, which differs from an explicit 0: "%.0s" gives
        // an empty text.
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            precision = 0, ++i;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                precision = precision * 10 + (format[i++] - '0');
        }
        if (i >= format.size() || next >= args.size())
            throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
        char directive = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        const FormatArg& arg = args[next++];
        std::string piece;
        if (directive == 's') {
            if (!std::holds_alternative<std::string>(arg))
                throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
            piece = std::get<std::string>(arg);
            // For text the precision is an upper limit in bytes, so "%.3s" turns "abcdef" into
            // "abc".
            if (precision >= 0 && static_cast<int>(piece.size()) > precision)
                piece.resize(static_cast<std::size_t>(precision));
        } else if (directive == 'd' || directive == 'u' || directive == 'x') {
            if (!std::holds_alternative<std::int64_t>(arg))
                throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
            std::int64_t v = std::get<std::int64_t>(arg);
            bool negative = false;
            if (directive == 'x') {
                piece = IntToHex(static_cast<std::uint32_t>(v), 0);
            } else if (directive == 'u') {
                // Takes the low 32 bits as unsigned, so -1 prints as 4294967295.
                piece = std::to_string(static_cast<std::uint32_t>(v));
            } else {
                const std::int32_t s = static_cast<std::int32_t>(v);
                negative = s < 0;
                // The magnitude is taken in 64 bits, since the smallest 32-bit value has no
                // positive counterpart in 32 bits.
                piece = std::to_string(s < 0 ? -static_cast<std::int64_t>(s) : s);
            }
            // For numbers the precision is a minimum number of digits, filled with zeros. The sign
            // is added afterwards, so "%.3d" with -5 gives "-005".
            if (precision > static_cast<int>(piece.size()))
                piece = std::string(static_cast<std::size_t>(precision) - piece.size(), '0') + piece;
            if (negative)
                piece.insert(0, 1, '-');
        } else {
            throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
        }
        // Width only pads, with spaces: "%5d" with 42 puts three before the number, "%-5d" three
        // after it.
        while (static_cast<int>(piece.size()) < width)
            piece = left ? piece + ' ' : ' ' + piece;
        out += piece;
    }
    return out;
}

namespace {

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The same whatever the process's locale.
int AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

} // namespace

int CompareText(std::string_view a, std::string_view b)
{
    // ASCII letters fold on their own, so a difference found before any other character
    // decides; only texts with other characters up to there go through the locale.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i < common && IsAscii(a[i]) && IsAscii(b[i]); ++i)
        if (const int difference = AsciiLower(a[i]) - AsciiLower(b[i]))
            return difference;
    // With equal beginnings the shorter text sorts first, and equal lengths give 0.
    if (i == common) // one text ended, all ASCII so far
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    // Compares the whole texts again from the start; the part already passed was equal apart from
    // case, so it does not decide the result.
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
        .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive);
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

// Goes through Unicode, so letters beyond ASCII change case too and the byte length may differ
// from the input's.
std::string UpperCase(const std::string& text) { return QString::fromUtf8(text).toUpper().toStdString(); }
std::string LowerCase(const std::string& text) { return QString::fromUtf8(text).toLower().toStdString(); }

std::string Trim(const std::string& text)
{
    std::size_t b = 0, e = text.size();
    // Strips control characters as well as spaces. The cast keeps bytes of UTF-8 characters,
    // negative where char is signed, from being taken for blanks.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

std::string ExtractFileExt(const std::string& fileName)
{
    std::size_t dot = fileName.find_last_of('.');
    std::size_t slash = fileName.find_last_of('/');
    // A dot before the last slash belongs to a directory: "a.d/file" has no extension. Otherwise
    // the dot is part of the result, and "x.tar.gz" gives ".gz".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return fileName.substr(dot);
}

bool FileExists(const std::string& fileName)
{
    struct stat st {};
    // True only for regular files, so a directory gives false, as does a path that cannot be
    // examined. stat follows symbolic links, so a link to a file counts.
    return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
