#include "service-client/json.h"

#include "service-client/errors.h"

namespace keld_client {

namespace {

[[noreturn]] void invalidJson(const char *detail)
{
    throw FormatError(QStringLiteral("invalid JSON: ") + QString::fromUtf8(detail));
}

// Whether no array or object in the text nests deeper than limit, counted outside strings. The
// parser itself keeps its own stack, but a value deeper than the limit must never be built:
// copying, comparing, writing and destroying it recurse. On well-formed text this count is the
// parser's; text that is not well-formed fails to parse anyway. One pass over the bytes costs a
// small part of the parse, where the parser's per-value callback costs a tenth to a third more.
bool nestedWithin(std::string_view text, std::size_t limit) noexcept
{
    std::size_t depth = 0;
    const char *at = text.data();
    const char *const end = at + text.size();
    while (at != end) {
        const char c = *at++;
        if (c == '"') {
            // Past the string: an escape takes the character after it along.
            while (at != end) {
                const char inside = *at++;
                if (inside == '"') {
                    break;
                }
                if (inside == '\\' && at != end) {
                    ++at;
                }
            }
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

} // namespace

Json parseJson(std::string_view utf8, std::size_t depthLimit)
{
    // nlohmann skips a byte order mark; JSON text on the wire must not carry one.
    if (utf8.size() >= 3 && static_cast<unsigned char>(utf8[0]) == 0xEF
        && static_cast<unsigned char>(utf8[1]) == 0xBB
        && static_cast<unsigned char>(utf8[2]) == 0xBF) {
        invalidJson("byte order mark");
    }
    if (!nestedWithin(utf8, depthLimit)) {
        throw FormatError(
            QStringLiteral("invalid JSON: nested deeper than %1 levels").arg(depthLimit));
    }
    try {
        return Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::exception &error) {
        invalidJson(error.what());
    }
}

Json parseJson(const QByteArray &utf8, std::size_t depthLimit)
{
    return parseJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                     depthLimit);
}

Json parseJson(const QString &text, std::size_t depthLimit)
{
    const QByteArray utf8 = text.toUtf8();
    return parseJson(utf8, depthLimit);
}

std::string compactJson(const Json &value)
{
    try {
        return value.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception &error) {
        throw FormatError(QStringLiteral("invalid JSON text: ") + QString::fromUtf8(error.what()));
    }
}

QByteArray compactJsonBytes(const Json &value)
{
    const std::string text = compactJson(value);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString compactJsonText(const Json &value)
{
    return toQString(compactJson(value));
}

bool isInteger(const Json &value) noexcept
{
    return value.is_number_integer();
}

std::optional<std::int64_t> integerValue(const Json &value) noexcept
{
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

bool isIntegerEqual(const Json &value, std::int64_t expected) noexcept
{
    const auto actual = integerValue(value);
    return actual && *actual == expected;
}

QString typeName(const Json &value)
{
    if (value.is_number_integer()) {
        return QStringLiteral("integer");
    }
    return QString::fromUtf8(value.type_name());
}

const Json &requireObject(const Json &value, std::string_view what)
{
    if (!value.is_object()) {
        throw JsonTypeError(QStringLiteral("%1 must be a JSON object, not %2")
                                .arg(toQString(what), typeName(value)));
    }
    return value;
}

const Json *findMember(const Json &object, std::string_view key)
{
    requireObject(object, "document");
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

namespace {

[[noreturn]] void wrongType(std::string_view key, const char *expected, const Json *found)
{
    throw JsonTypeError(QStringLiteral("\"%1\" must be %2, not %3")
                            .arg(toQString(key), QString::fromUtf8(expected),
                                 found ? typeName(*found) : QStringLiteral("absent")));
}

} // namespace

QString requireString(const Json &object, std::string_view key)
{
    const Json *member = findMember(object, key);
    if (!member || !member->is_string()) {
        wrongType(key, "a string", member);
    }
    return toQString(member->get_ref<const std::string &>());
}

std::optional<QString> optionalString(const Json &object, std::string_view key)
{
    const Json *member = findMember(object, key);
    if (!member || member->is_null()) {
        return std::nullopt;
    }
    if (!member->is_string()) {
        wrongType(key, "a string", member);
    }
    return toQString(member->get_ref<const std::string &>());
}

bool requireBool(const Json &object, std::string_view key)
{
    const Json *member = findMember(object, key);
    if (!member || !member->is_boolean()) {
        wrongType(key, "a boolean", member);
    }
    return member->get<bool>();
}

std::optional<bool> optionalBool(const Json &object, std::string_view key)
{
    const Json *member = findMember(object, key);
    if (!member || member->is_null()) {
        return std::nullopt;
    }
    if (!member->is_boolean()) {
        wrongType(key, "a boolean", member);
    }
    return member->get<bool>();
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace keld_client
