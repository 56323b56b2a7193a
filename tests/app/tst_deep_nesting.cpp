#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/core/i18n.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "service-client/json.h"
#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using keld_client::Json;

namespace {

// levels nested arrays, written as text: a value that deep must never be built.
QByteArray nestedArrays(std::size_t levels)
{
    return QByteArray(qsizetype(levels), '[') + QByteArray(qsizetype(levels), ']');
}

} // namespace

// The app's own JSON files (text tables, narrative) are read with the same nesting limit as the
// service's replies: a file nested past it is a broken asset, never a stack overflow.
class TestDeepNesting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textTableDepths_data();
    void textTableDepths();
    void deepNarrativeLeavesTheGameStarting() { CO_RUN(doDeepNarrative()); }

private:
    QCoro::Task<> doDeepNarrative();
};

void TestDeepNesting::textTableDepths_data()
{
    QTest::addColumn<qulonglong>("levels"); // arrays nested in the table's one value
    QTest::addColumn<bool>("accepted");
    // The table object is the first level.
    const std::size_t limit = keld_client::jsonDepthLimit - 1;
    QTest::newRow("just under the limit") << qulonglong(limit - 1) << true;
    QTest::newRow("at the limit") << qulonglong(limit) << true;
    QTest::newRow("one over the limit") << qulonglong(limit + 1) << false;
    QTest::newRow("100,000 levels") << 100000ull << false;
}

void TestDeepNesting::textTableDepths()
{
    QFETCH(qulonglong, levels);
    QFETCH(bool, accepted);
    const QByteArray value = nestedArrays(levels);
    const QByteArray table = R"({"deep":)" + value + "}";
    try {
        const i18n::Strings strings =
            i18n::Strings::fromJson(QStringLiteral("ru"), R"({"deep":"x"})", table);
        QVERIFY(accepted);
        // A value that is no text reads as its JSON.
        QCOMPARE(strings.text(QStringLiteral("deep")), QString::fromLatin1(value));
    } catch (const assets::AssetError &error) {
        QVERIFY2(!accepted, error.what());
        QVERIFY2(QByteArray(error.what()).contains("not JSON"), error.what());
    }
}

QCoro::Task<> TestDeepNesting::doDeepNarrative()
{
    QTemporaryDir assets;
    CO_VERIFY(assets.isValid());
    const auto write = [&assets](const char *name, const QByteArray &text) {
        QFile file(assets.filePath(QLatin1String(name)));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    CO_VERIFY(write("narrative.json", R"({"characters":)" + nestedArrays(100000) + "}"));
    CO_VERIFY(write("narrative.ru.json", R"({"characters":{}})"));

    keld_client::KeldTiming keldTiming;
    keldTiming.backoffBase = 10ms;
    keldTiming.startupRetryBase = 5ms;
    // Nothing listens at the origin: the start fails fast after the narrative was read.
    auto facade = api::VornApi::create(
        QUrl(QStringLiteral("http://127.0.0.1:1/")), api::transport::makeClient(),
        QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()),
        keldTiming);
    auto controller = GameController::create(
        facade, std::make_shared<platform::MemoryPreferences>(),
        i18n::Strings::fromJson(QStringLiteral("en"), "{}", "{}"), assets.path());
    co_await controller->initialize();
    // The broken file is left out and reported; the game is still there to play.
    CO_VERIFY(controller->narrative() == Json::object());
    CO_VERIFY(controller->narrativeRu() == Json::object());
    CO_COMPARE(controller->error().value_or(QString()), QStringLiteral("SERVICE_UNAVAILABLE"));
    const std::weak_ptr<GameController> weak = controller;
    controller->dispose();
    facade->close();
    controller.reset();
    facade.reset();
    // Steps still running hold the controller; they end before the test does.
    CO_VERIFY(co_await vorn_test::eventually([&weak] { return weak.expired(); }));
}

QTEST_GUILESS_MAIN(TestDeepNesting)
#include "tst_deep_nesting.moc"
