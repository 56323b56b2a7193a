#pragma once

#include <stdexcept>
#include <string>

namespace keld {

// A refusal with its HTTP status and the lower-case code the reply envelope carries. Route
// handlers throw it at the boundary; the server turns it into {"wire_version":1,"error":code}.
class ServiceError final : public std::runtime_error
{
public:
    ServiceError(int status, std::string code)
        : std::runtime_error(code)
        , m_status(status)
        , m_code(std::move(code))
    {}

    int status() const { return m_status; }
    const std::string &code() const { return m_code; }

private:
    int m_status = 400;
    std::string m_code;
};

} // namespace keld
