#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace keld_client {

// Every JSON document of the client is an ordered value: members keep insertion order (an updated
// member keeps its place, a new one goes last), and integers stay apart from floats, so 1 and 1.0
// are different values. Read with find()/at() and check the type first: get<std::int64_t>() turns
// 42.3 into 42 without a word.
using Json = nlohmann::ordered_json;

// How deeply arrays and objects may nest in a parsed text ("[]" is depth 1). Copying, comparing,
// writing and destroying a value recurse once per level, so deep nesting from outside (about
// 100,000 levels fit in 200 KB) would overflow the stack; a deeper text is refused before any
// of it is built. Stored records wrap values that were accepted from outside in a few levels of
// their own, so they are read with the wider limit; the client's own re-reads use it too.
inline constexpr std::size_t jsonDepthLimit = 64;
inline constexpr std::size_t storedJsonDepthLimit = 2 * jsonDepthLimit;

// Parses UTF-8 JSON text. Ill-formed UTF-8, a byte order mark, a lone surrogate escape, trailing
// text, nesting deeper than depthLimit or any syntax error raises FormatError whose message
// begins "invalid JSON". Every parse of JSON text goes through here. Never assign
// nlohmann::json::parse to a Json: that loses the member order silently.
Json parseJson(std::string_view utf8, std::size_t depthLimit = jsonDepthLimit);
Json parseJson(const QByteArray &utf8, std::size_t depthLimit = jsonDepthLimit);
Json parseJson(const QString &text, std::size_t depthLimit = jsonDepthLimit);

// The compact writer shared by every record the client stores or compares: no insignificant
// white space; members in insertion order; in strings only '"' and '\' are escaped with a
// reverse solidus, U+0008/09/0A/0C/0D as \b \t \n \f \r, other characters below U+0020 as \u00xx
// (lower-case hex), and everything else, '/' , U+007F and all non-ASCII included, as itself.
// Stored records are verified by recomputing checksums with this exact text, so it must never
// change. A string holding ill-formed UTF-8 raises FormatError.
std::string compactJson(const Json &value);
QByteArray compactJsonBytes(const Json &value);
QString compactJsonText(const Json &value);

// A JSON integer (signed or unsigned), not a float with an integral value.
bool isInteger(const Json &value) noexcept;
// A JSON integer equal to expected (1.0 is not the integer 1).
bool isIntegerEqual(const Json &value, std::int64_t expected) noexcept;
// The value of a JSON integer that fits std::int64_t; nothing for floats, other types and
// integers out of range.
std::optional<std::int64_t> integerValue(const Json &value) noexcept;

// The JSON type name used in type-error messages ("string", "object", ...).
QString typeName(const Json &value);

// Checked reads of an object's members. Each raises JsonTypeError (naming the key) when the
// document or the member has the wrong type. "Optional" readers treat an absent member and null
// alike.
const Json &requireObject(const Json &value, std::string_view what);
const Json *findMember(const Json &object, std::string_view key);
QString requireString(const Json &object, std::string_view key);
std::optional<QString> optionalString(const Json &object, std::string_view key);
bool requireBool(const Json &object, std::string_view key);
std::optional<bool> optionalBool(const Json &object, std::string_view key);

// UTF-16 <-> UTF-8 at the seam between Qt text and JSON text.
std::string toStd(const QString &text);
QString toQString(std::string_view utf8);
inline Json jsonString(const QString &text)
{
    return Json(toStd(text));
}

} // namespace keld_client
