/*
 * Runs two client drivers against one service and follows a pairing that needs the owner's
 * approval, from the issued code to the revoked device. init() starts a fresh service and an empty
 * directory, and the two drivers get separate paths below that directory, so what passes between
 * them goes through the service. Each reply is JSON that later steps feed on: the code, the
 * phrase, the request id and the active slot. The steps therefore depend on their order.
 */
#include "tests/client/driver_harness.h"

#include <QTest>

using namespace vorn_test;

// Moving an account in approval mode between two devices of one service, and the owner's
// bindings afterwards.
class TestTransferEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void approvedRequestMovesTheAccountAndTheOwnerSeesBothDevices();

private:
    std::unique_ptr<Service> m_service;
    std::unique_ptr<QTemporaryDir> m_stores;
};

void TestTransferEndToEnd::init()
{
    VORN_REQUIRE(QFileInfo::exists(Driver::program()),
                 "keld-driver is not built next to keld-service ($KELD_SERVICE)");
    m_service = std::make_unique<Service>();
    QVERIFY2(m_service->start(), "keld-service did not start");
    m_stores = std::make_unique<QTemporaryDir>();
    QVERIFY(m_stores->isValid());
}

void TestTransferEndToEnd::cleanup()
{
    // The drivers are locals of the test function and are gone by now, so they no longer refer to
    // the service or the stores.
    m_service.reset();
    m_stores.reset();
}

void TestTransferEndToEnd::approvedRequestMovesTheAccountAndTheOwnerSeesBothDevices()
{
    Service &service = *m_service;
    Json options = Json::object();
    // The mode has to be set before the owner issues a code; the mode in that reply shows that it
    // took effect.
    options["pair_mode"] = "approval";
    service.control("POST", QStringLiteral("options"), options);
    Driver owner(service, m_stores->filePath(QStringLiteral("owner")));
    Driver requester(service, m_stores->filePath(QStringLiteral("requester")));

    const Json issued = owner.run({QStringLiteral("issue-pair")});
    const QString ownerAccount = text(issued, "account_id");
    QCOMPARE(text(issued["result"], "mode"), QStringLiteral("approval"));
    const QString code = text(issued["result"], "code");

    // The requester sends the code (typed loosely) with its candidate and shows the phrase.
    const QString typed = code.left(3).toLower() + QLatin1Char('-') + code.mid(3).toLower();
    // A code ABCDEF goes out as abc-def, so this succeeds only if case and the dash do not matter.
    const Json requested = requester.run({QStringLiteral("request-pair"), typed});
    QVERIFY2(requested.value("ok", false), requested.dump().c_str());
    const QString phrase = text(requested["result"], "phrase");
    // Two empty phrases would compare equal further down, so this one must hold something.
    QVERIFY(!phrase.isEmpty());
    QCOMPARE(text(requester.run({QStringLiteral("pair-status")})["result"], "status"),
             QStringLiteral("pending"));
    // Not linked yet: activation is refused and nothing is journalled.
    Json refused = requester.run({QStringLiteral("activate")});
    QCOMPARE(text(refused["error"], "code"), QStringLiteral("confirmation_required"));
    QVERIFY(!refused["journal"].contains("selection"));

    const Json pending = owner.run({QStringLiteral("pending-pairs")});
    // Exactly one entry also makes the index 0 used below valid, as a failed QCOMPARE leaves the
    // function.
    QCOMPARE(pending["result"].size(), std::size_t(1));
    QCOMPARE(text(pending["result"][0], "phrase"), phrase);
    const Json approved =
        owner.run({QStringLiteral("approve-pair"), text(pending["result"][0], "id")});
    QVERIFY2(approved.value("ok", false), approved.dump().c_str());

    QCOMPARE(text(requester.run({QStringLiteral("pair-status")})["result"], "status"),
             QStringLiteral("linked"));
    const Json activated = requester.run({QStringLiteral("activate")});
    QVERIFY2(activated.value("ok", false), activated.dump().c_str());
    QCOMPARE(text(activated, "account_id"), ownerAccount);
    // Activation promotes the candidate, so both slots name one binding, which the owner revokes
    // below.
    QCOMPARE(text(activated["slots"], "active"), text(activated["slots"], "candidate"));

    const Json bindings = owner.run({QStringLiteral("bindings")});
    QCOMPARE(bindings["result"].size(), std::size_t(2));
    int current = 0;
    for (const Json &binding : bindings["result"]) {
        // A binding without the flag counts as not current, so the two bindings must add up to 0 +
        // 1.
        current += binding.value("current", false) ? 1 : 0;
    }
    QCOMPARE(current, 1);
    // Revoking the only other device needs no confirmation; the requester is signed out.
    const QString requesterBinding = text(activated["slots"], "active");
    QVERIFY(owner.run({QStringLiteral("revoke"), requesterBinding}).value("ok", false));
    const Json signedOut = requester.run({QStringLiteral("start")});
    QCOMPARE(text(signedOut["error"], "code"), QStringLiteral("unauthorized"));
}

QTEST_GUILESS_MAIN(TestTransferEndToEnd)
#include "tst_e2e_transfer.moc"
