// The realtime frame: frames pushed on a room's channel (an in-memory channel, no socket), some
// held back before the channel is ready and the rest after, each checked and offered to the
// session.
//   input: [frames before ready] frame \0 frame \0 ...

#include "fuzz/client_support.h"

#include "service-client/account.h"
#include "service-client/client.h"
#include "service-client/realtime.h"
#include "service-client/session.h"

#include <QCoreApplication>

using namespace keld_client;

namespace {

// A send() runs the text handler synchronously on the caller's stack, and after stopListening()
// frames are dropped because the handlers are empty.
class MemoryChannel final : public KeldChannel
{
public:
    void listen(Handlers handlers) override { m_handlers = std::move(handlers); }
    void stopListening() override { m_handlers = {}; }
    SharedTask<void> ready() override { return readyTask; }
    SharedTask<void> closeSink() override
    {
        closed.complete();
        return closed;
    }
    void send(const QString &text)
    {
        if (m_handlers.text) {
            // The handler is called through a copy because it may itself end in stopListening(),
            // which would destroy the function object while it is still running.
            auto handler = m_handlers.text;
            handler(text);
        }
    }

    SharedTask<void> readyTask;
    SharedTask<void> closed;

private:
    Handlers m_handlers;
};

// Runs queued work to a standstill within a fixed bound: four rounds, since handling one event may
// post another. Deferred deletions are sent explicitly because processEvents() outside a running
// event loop does not deliver them.
void pump()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vorn_fuzz::initClient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vorn_fuzz::Input input{data, size};
    // Yields 0 to 3, so a first byte of 6 holds back two frames.
    const int heldBack = input.takeByte() % 4;
    QList<QString> frames;
    // Splitting an empty rest still gives one empty frame, and ill-formed UTF-8 becomes
    // replacement characters rather than an error.
    for (const QByteArray &frame : input.restBytes().split('\0'))
        frames.append(QString::fromUtf8(frame));

    auto client = KeldClient::create(QUrl(QStringLiteral("http://127.0.0.1:9/")),
                                     std::make_unique<vorn_fuzz::CannedHttpClient>(503, ""));
    Json account = Json::object();
    account["account_id"] = "0123456789abcdef0123456789abcdef";
    account["progress"] = Json::object();
    account["analytics_enabled"] = false;
    account["analytics_revision"] = "0";
    account["server_time"] = 1700000000;
    client->publishAccount(KeldAccount::fromJson(account), client->identityGeneration());
    auto session = std::make_shared<KeldSession>(client);
    session->select(QStringLiteral("room-1"));
    auto channel = std::make_shared<MemoryChannel>();
    auto realtime = std::make_shared<KeldRealtime>(channel, session);

    auto started = SharedTask<void>::start(realtime->connect(
        [](std::exception_ptr error) { vorn_fuzz::expectClientError(error); }, [] {}));
    qsizetype next = 0;
    // The index carries over to the loop after readiness, so each frame is sent once and in order:
    // with three frames and heldBack 2, frames 0 and 1 go before ready and frame 2 after it.
    for (; next < frames.size() && next < heldBack; ++next)
        channel->send(frames[next]);
    channel->readyTask.complete();
    pump();
    for (; next < frames.size(); ++next)
        channel->send(frames[next]);
    pump();

    // Closed from the user of the session down to the client, then pumped so that work queued by
    // closing runs while these objects still exist.
    realtime->close();
    session->dispose();
    client->close();
    pump();
    // Looked at only after the last pump, when a failure of connect() has had its chance to
    // arrive.
    if (started.isFailed())
        vorn_fuzz::expectClientError(started.error());
    return 0;
}
