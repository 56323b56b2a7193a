/*
 * Pins how failures are sorted into refusals, transient failures and confirmed room losses. The
 * data table builds each failure as an exception_ptr with its three expected answers; one test
 * body then runs the three predicates on the pointer and again on the rethrown exception. The
 * answers are independent, so a row may have two of them true, or none. Two smaller tests cover
 * the printed form of a KeldException and the helpers that read a code out of a failure.
 */
#include "service-client/errors.h"

#include <QNetworkReply>
#include <QTest>

#include <stdexcept>

using namespace keld_client;

// QTest tables and QFETCH rely on the meta-type system, which has to be told about
// std::exception_ptr before it can be a column.
Q_DECLARE_METATYPE(std::exception_ptr)

// One classification of failures that every retrying or journalling step branches on.
class TestErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keldExceptionPrintsCodeAndStatus();
    void failuresAreClassifiedOnce_data();
    void failuresAreClassifiedOnce();
    void codesAreReadFromKeldExceptionsOnly();
};

void TestErrors::keldExceptionPrintsCodeAndStatus()
{
    QCOMPARE(QByteArray(KeldException(QStringLiteral("timeout")).what()),
             QByteArray("KeldException(timeout, 0)"));
    QCOMPARE(QByteArray(KeldException(QStringLiteral("revision_conflict"), 409).what()),
             QByteArray("KeldException(revision_conflict, 409)"));
    // Exceptions get copied on their way through throw and exception_ptr, so code and status must
    // survive a copy.
    const KeldException copy = KeldException(QStringLiteral("x"), 1);
    QCOMPARE(copy.toString(), QStringLiteral("KeldException(x, 1)"));
}

void TestErrors::failuresAreClassifiedOnce_data()
{
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<bool>("refusal");
    QTest::addColumn<bool>("transient");
    QTest::addColumn<bool>("roomLoss");

    // The rows with code x leave the decision to the status. Taken together, the 4xx rows are
    // refusals except 408 and 429, which are transient like the 5xx rows; 399 and 499 mark the
    // edges of the range.
    auto keld = [](const char *code, int status) {
        return std::make_exception_ptr(KeldException(QString::fromLatin1(code), status));
    };
    QTest::newRow("400 refused") << keld("bad_request", 400) << true << false << false;
    QTest::newRow("401 refused") << keld("unauthorized", 401) << true << false << false;
    QTest::newRow("404 refused") << keld("not_found", 404) << true << false << false;
    QTest::newRow("407 refused") << keld("x", 407) << true << false << false;
    QTest::newRow("408 transient") << keld("x", 408) << false << true << false;
    QTest::newRow("409 refused") << keld("revision_conflict", 409) << true << false << false;
    QTest::newRow("428 refused") << keld("x", 428) << true << false << false;
    QTest::newRow("429 transient") << keld("rate_limited", 429) << false << true << false;
    QTest::newRow("499 refused") << keld("x", 499) << true << false << false;
    QTest::newRow("500 transient") << keld("internal", 500) << false << true << false;
    QTest::newRow("503 transient") << keld("unavailable", 503) << false << true << false;
    QTest::newRow("399 neither") << keld("x", 399) << false << false << false;
    QTest::newRow("200 with error neither") << keld("x", 200) << false << false << false;
    QTest::newRow("client timeout code transient") << keld("timeout", 0) << false << true << false;
    // Code and status are judged apart: timeout makes this transient and 404 makes it a refusal,
    // so a caller that handles the two differently must choose which one to ask first.
    QTest::newRow("timeout code with 404 is both") << keld("timeout", 404) << true << true << false;
    QTest::newRow("cancelled neither") << keld("cancelled", 0) << false << false << false;
    QTest::newRow("session_lost") << keld("session_lost", 0) << false << false << true;
    // The code alone makes it a room loss and the 410 adds the refusal; session_lost above has
    // status 0 and is therefore no refusal.
    QTest::newRow("session_ended 410") << keld("session_ended", 410) << true << false << true;
    QTest::newRow("network failure transient") << std::make_exception_ptr(NetworkError(
        NetworkError::Kind::Http, QNetworkReply::ConnectionRefusedError, QStringLiteral("refused")))
                                               << false << true << false;
    QTest::newRow("socket failure transient") << std::make_exception_ptr(
        NetworkError(NetworkError::Kind::Socket, 1, QStringLiteral("closed")))
                                              << false << true << false;
    QTest::newRow("platform time-out transient")
        << std::make_exception_ptr(PlatformTimeout()) << false << true << false;
    QTest::newRow("format error neither")
        << std::make_exception_ptr(FormatError(QStringLiteral("invalid_account"))) << false << false
        << false;
    QTest::newRow("type error neither")
        << std::make_exception_ptr(JsonTypeError(QStringLiteral("x"))) << false << false << false;
    QTest::newRow("argument error neither")
        << std::make_exception_ptr(ArgumentError(QStringLiteral("x"))) << false << false << false;
    QTest::newRow("other std exception neither")
        << std::make_exception_ptr(std::runtime_error("x")) << false << false << false;
    // An int cannot be caught as std::exception, so this row ends in the empty catch (...) and
    // tests the pointer overloads only.
    QTest::newRow("non-std exception neither")
        << std::make_exception_ptr(42) << false << false << false;
    QTest::newRow("no failure neither") << std::exception_ptr() << false << false << false;
}

void TestErrors::failuresAreClassifiedOnce()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(bool, refusal);
    QFETCH(bool, transient);
    QFETCH(bool, roomLoss);
    QCOMPARE(isRefusal(failure), refusal);
    QCOMPARE(isTransient(failure), transient);
    QCOMPARE(isConfirmedRoomLoss(failure), roomLoss);
    // The reference overloads agree.
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, and the last row passes one.
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const std::exception &error) {
        QCOMPARE(isRefusal(error), refusal);
        QCOMPARE(isTransient(error), transient);
        QCOMPARE(isConfirmedRoomLoss(error), roomLoss);
    } catch (...) {
    }
}

void TestErrors::codesAreReadFromKeldExceptionsOnly()
{
    const auto keld = std::make_exception_ptr(KeldException(QStringLiteral("busy"), 0));
    QVERIFY(hasCode(keld, QStringLiteral("busy")));
    QVERIFY(!hasCode(keld, QStringLiteral("closed")));
    QCOMPARE(keldException(keld)->code, QStringLiteral("busy"));
    // The text is the same busy, but a FormatError carries no code, so hasCode() must go by the
    // type and not by the text. describe() still yields it.
    const auto format = std::make_exception_ptr(FormatError(QStringLiteral("busy")));
    QVERIFY(!hasCode(format, QStringLiteral("busy")));
    QVERIFY(!keldException(format).has_value());
    QCOMPARE(describe(format), QStringLiteral("busy"));
}

QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
