// The reply envelope: every reply body the service could send, read by the client's request core
// exactly as a real reply is (status, account header, body), over an in-memory HTTP client.
//   input: [status selector] [account header selector] body...

#include "fuzz/client_support.h"

#include "service-client/account.h"
#include "service-client/client.h"

#include <array>

using namespace keld_client;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vorn_fuzz::initClient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vorn_fuzz::Input input{data, size};
    static constexpr std::array statuses{200, 200, 400, 401, 403, 404,
                                         409, 429, 500, 503, 204, 302};
    const int status = statuses[input.takeByte() % statuses.size()];
    const std::uint8_t accountMode = input.takeByte() % 3;

    HttpHeaders headers;
    if (accountMode == 1)
        headers.append(HttpHeader{"X-Keld-Account", "0123456789abcdef0123456789abcdef"});
    else if (accountMode == 2)
        headers.append(HttpHeader{"X-Keld-Account", "fedcba9876543210fedcba9876543210"});
    auto client = KeldClient::create(
        QUrl(QStringLiteral("http://127.0.0.1:9/")),
        std::make_unique<vorn_fuzz::CannedHttpClient>(status, input.restBytes(), headers));
    if (accountMode != 0) {
        Json account = Json::object();
        account["account_id"] = "0123456789abcdef0123456789abcdef";
        account["progress"] = Json::object();
        account["analytics_enabled"] = false;
        account["analytics_revision"] = "0";
        account["server_time"] = 1700000000;
        client->publishAccount(KeldAccount::fromJson(account), client->identityGeneration());
    }

    vorn_fuzz::drive([](std::shared_ptr<KeldClient> client) -> QCoro::Task<> {
        const std::optional<Json> reply =
            co_await client->rawRequest(QStringLiteral("GET"), QStringLiteral("account"));
        // What a caller does next with reply data: write it out again and read it as an account.
        if (reply) {
            (void)compactJson(*reply);
            if (reply->is_object())
                (void)KeldAccount::fromJson(*reply);
        }
    }(client));
    client->close();
    return 0;
}
