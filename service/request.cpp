/*
 * Decodes query text into key and value pairs, looks values up in a request and writes a reply as
 * its JSON envelope. parseQuery cuts the text into parts and runs each key and value through
 * percentDecode; the request lookups scan the same kind of list from the front. A Reply made by ok
 * or failure becomes text in appendEnvelope, which envelope calls on a new string. A withheld
 * frame runs its stored callback at most once.
 */
#include "service/request.h"

namespace keld {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The pointer refers into the list itself, so it holds only while that list lives and is not
// changed.
const std::string *firstValue(const Fields &fields, std::string_view key)
{
    for (const auto &[name, value] : fields) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

} // namespace

const std::string *Request::header(std::string_view lowerName) const
{
    return firstValue(headers, lowerName);
}

const std::string *Request::queryValue(std::string_view key) const
{
    return firstValue(query, key);
}

void WithheldFrame::send()
{
    // The callback is taken out and the member cleared before the call, so a nested send or the
    // destructor finds nothing left to run.
    const std::function<void()> pending = std::move(m_send);
    m_send = nullptr;
    if (!pending)
        return;
    try {
        pending();
    } catch (...) {
        // The sender reports its own failures; a frame is never worth ending the caller.
    }
}

Reply Reply::ok(Json data)
{
    Reply reply;
    reply.data = std::move(data);
    return reply;
}

Reply Reply::failure(int status, std::string code)
{
    Reply reply;
    reply.status = status;
    reply.error = std::move(code);
    return reply;
}

std::string Reply::envelope() const
{
    std::string out;
    appendEnvelope(out);
    return out;
}

void Reply::appendEnvelope(std::string &out) const
{
    // Written by hand so the data is serialised once, not copied into a wrapper first.
    if (!error.empty()) {
        out += R"({"wire_version":1,"error":)";
        out += Json(error).dump();
        out += '}';
        return;
    }
    out += R"({"wire_version":1,"data":)";
    // An empty raw text means none was given, so the tree is written instead.
    if (const std::string_view raw = rawText(); !raw.empty())
        out += raw;
    else
        out += data.dump();
    out += '}';
}

bool percentDecode(std::string_view text, std::string &out, bool plusIsSpace)
{
    // Most parts have nothing to decode: copied whole.
    bool plain = true;
    for (const char c : text)
        plain &= c != '%' && (c != '+' || !plusIsSpace);
    if (plain) {
        out.assign(text);
        return true;
    }
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it.
            if (i + 2 >= text.size())
                return false;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            // For "%2F" the digits are 2 and 15, giving 2 * 16 + 15 = 47, the character '/'.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return true;
}

bool parseQuery(std::string_view text, Fields &out)
{
    while (!text.empty()) {
        // Splitting comes before decoding, so an escaped separator stays in its value: "a=b%26c"
        // gives "a" and "b&c".
        const std::size_t amp = text.find('&');
        const std::string_view part = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (part.empty())
            continue;
        const std::size_t equals = part.find('=');
        std::string key;
        std::string value;
        // Without '=' the whole part is the key and the value stays empty.
        if (!percentDecode(part.substr(0, equals), key, true))
            return false;
        if (equals != std::string_view::npos
            && !percentDecode(part.substr(equals + 1), value, true))
            return false;
        // Pairs are appended, so those read before a malformed part remain in the list when false
        // is returned.
        out.emplace_back(std::move(key), std::move(value));
    }
    return true;
}

} // namespace keld
