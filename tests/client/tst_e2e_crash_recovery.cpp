#include "tests/client/driver_harness.h"

#include <QTest>

using namespace vorn_test;

// The client killed at a request the service holds at its commit point, then started again on
// the same store: the service applied the step exactly once and the journal ends clean.
class TestCrashRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void actionKilledAfterCommitIsAppliedOnce();
    void deletionKilledBeforeOrAfterCommitIsAppliedOnce_data();
    void deletionKilledBeforeOrAfterCommitIsAppliedOnce();
    void transferAndSwitchBackKilledMidwayComplete();
    void crashBetweenSlotWritesLeavesAWorkingStore();
    void redeemCrashedAfterAnyWriteRecoversAtStart();

private:
    std::unique_ptr<Service> m_service;
    std::unique_ptr<QTemporaryDir> m_stores;
};

void TestCrashRecovery::init()
{
    VORN_REQUIRE(QFileInfo::exists(Driver::program()),
                 "keld-driver is not built next to keld-service ($KELD_SERVICE)");
    m_service = std::make_unique<Service>();
    QVERIFY2(m_service->start(), "keld-service did not start");
    m_stores = std::make_unique<QTemporaryDir>();
    QVERIFY(m_stores->isValid());
}

void TestCrashRecovery::cleanup()
{
    // Requests still held (their clients are dead) are let go before the service stops.
    if (m_service) {
        m_service->releaseAll();
    }
    m_service.reset();
    m_stores.reset();
}

void TestCrashRecovery::actionKilledAfterCommitIsAppliedOnce()
{
    Service &service = *m_service;
    Driver device(service, m_stores->filePath(QStringLiteral("device")));
    QCOMPARE(text(device.run({QStringLiteral("start")}), "status"), QStringLiteral("ready"));

    service.hold("hold_after_commit", "POST", "actions");
    const QString actionId = QStringLiteral("action-1");
    auto running = device.launch({QStringLiteral("action"), QStringLiteral("telemetry"),
                                  QStringLiteral(R"({"name":"crash"})"), actionId});
    QVERIFY(service.waitHeld("actions"));
    crash(*running);
    service.clearRules();

    const Json report = device.run({QStringLiteral("recover-actions")});
    QVERIFY2(report.value("ok", false), report.dump().c_str());
    QVERIFY(!hasEntryEndingWith(report, QStringLiteral(":action")));
    const Json counters = service.counters();
    QCOMPARE(counters["applied_actions"].value(actionId.toStdString(), 0), 1);
}

void TestCrashRecovery::deletionKilledBeforeOrAfterCommitIsAppliedOnce_data()
{
    QTest::addColumn<QString>("hold");
    QTest::addColumn<int>("deleteRequests");
    // Before the commit (the held request is still not applied when the device starts again)
    // the restart sends the deletion again under the same proof; after it, the status query
    // finds it done and nothing is sent again.
    QTest::newRow("before commit") << "hold_before_commit" << 2;
    QTest::newRow("after commit") << "hold_after_commit" << 1;
}

void TestCrashRecovery::deletionKilledBeforeOrAfterCommitIsAppliedOnce()
{
    QFETCH(QString, hold);
    QFETCH(int, deleteRequests);
    Service &service = *m_service;
    Driver device(service, m_stores->filePath(QStringLiteral("device")));
    const Json started = device.run({QStringLiteral("start")});
    const QString accountId = text(started, "account_id");
    QVERIFY(!accountId.isEmpty());

    service.hold(hold.toLatin1().constData(), "POST", "auth/delete");
    auto running = device.launch({QStringLiteral("delete")});
    QVERIFY(service.waitHeld("auth/delete"));
    crash(*running);
    service.clearRules();

    const Json report = device.run({QStringLiteral("start")});
    QVERIFY2(report.value("ok", false), report.dump().c_str());
    QCOMPARE(text(report, "status"), QStringLiteral("deleted"));
    QVERIFY(!hasEntryEndingWith(report, QStringLiteral(":deletion")));
    QCOMPARE(text(report["journal"]["identity"], "kind"), QStringLiteral("deleted"));
    QCOMPARE(service.requests("POST auth/delete"), deleteRequests);
    // The old request, let go now, finds the deletion done under its proof and changes nothing.
    service.releaseAll();
    // Gone for good: the next start asks nothing and stays deleted.
    const int before = service.requests("POST auth/delete/status");
    QCOMPARE(text(device.run({QStringLiteral("start")}), "status"), QStringLiteral("deleted"));
    QCOMPARE(service.requests("POST auth/delete/status"), before);
}

void TestCrashRecovery::transferAndSwitchBackKilledMidwayComplete()
{
    Service &service = *m_service;
    Json options = Json::object();
    options["pair_mode"] = "basic";
    service.control("POST", QStringLiteral("options"), options);
    Driver owner(service, m_stores->filePath(QStringLiteral("owner")));
    Driver requester(service, m_stores->filePath(QStringLiteral("requester")));
    const Json issued = owner.run({QStringLiteral("issue-pair")});
    const QString ownerAccount = text(issued, "account_id");
    const QString code = text(issued["result"], "code");
    QCOMPARE(text(issued["result"], "mode"), QStringLiteral("basic"));
    const QString ownAccount = text(requester.run({QStringLiteral("start")}), "account_id");
    QVERIFY(!ownAccount.isEmpty() && ownAccount != ownerAccount);

    // The redeem is committed, then the requester dies before it hears so.
    service.hold("hold_after_commit", "POST", "auth/pair/redeem");
    auto redeeming = requester.launch({QStringLiteral("redeem"), code});
    QVERIFY(service.waitHeld("auth/pair/redeem"));
    crash(*redeeming);
    service.clearRules();
    Json report = requester.run({QStringLiteral("start")});
    QVERIFY2(report.value("ok", false), report.dump().c_str());
    QCOMPARE(text(report, "account_id"), ownerAccount);
    QVERIFY(!report["journal"].contains("selection"));
    QCOMPARE(service.requests("POST auth/pair/redeem"), 1);

    // Switching back is journalled, then the requester dies while the service holds the
    // account read of the target: the next start completes the switch.
    auto switching = requester.launch({QStringLiteral("switch-previous")},
                                      {QStringLiteral("--pause-after-start")});
    QVERIFY(switching->waitForReadyRead(processTimeoutMs));
    QCOMPARE(switching->readLine().trimmed(), QByteArray("signed-in"));
    service.hold("hold_before_commit", "GET", "account");
    switching->write("\n");
    QVERIFY(service.waitHeld("account"));
    crash(*switching);
    service.clearRules();
    report = requester.run({QStringLiteral("start")});
    QVERIFY2(report.value("ok", false), report.dump().c_str());
    QCOMPARE(text(report, "account_id"), ownAccount);
    QVERIFY(!report["journal"].contains("selection"));
    QVERIFY(report["journal"]["identity"].contains("selection_id"));
}

void TestCrashRecovery::crashBetweenSlotWritesLeavesAWorkingStore()
{
    Driver device(*m_service, m_stores->filePath(QStringLiteral("device")));
    auto crashing = device.launch({QStringLiteral("start")},
                                  {QStringLiteral("--crash-after-writes"), QStringLiteral("1")});
    QVERIFY(crashing->waitForFinished(processTimeoutMs));
    QCOMPARE(crashing->exitCode(), 75);
    const Json report = device.run({QStringLiteral("start")});
    QVERIFY2(report.value("ok", false), report.dump().c_str());
    QCOMPARE(text(report, "status"), QStringLiteral("ready"));
    // The restart signed in with the credential the crashed run had stored, or a new one when
    // the crash came first; either way exactly one account exists for this device.
    QCOMPARE(m_service->requests("POST auth/bootstrap"), 1);
}

void TestCrashRecovery::redeemCrashedAfterAnyWriteRecoversAtStart()
{
    Service &service = *m_service;
    Json options = Json::object();
    options["pair_mode"] = "basic";
    service.control("POST", QStringLiteral("options"), options);

    // The requester's store ends the program right after its n-th write, for every n until the
    // redeem gets through without a crash. Whatever was written by then, starting again leaves
    // nothing pending: the device is on the owner's account when the redeem reached the service,
    // and otherwise on its own account with the code free to be redeemed again.
    bool completed = false;
    for (int writes = 1; writes <= 24 && !completed; ++writes) {
        // A new owner each time: an account takes only so many devices.
        Driver owner(service, m_stores->filePath(QStringLiteral("owner-%1").arg(writes)));
        const Json issued = owner.run({QStringLiteral("issue-pair")});
        const QString ownerAccount = text(issued, "account_id");
        const QString code = text(issued["result"], "code");
        Driver requester(service, m_stores->filePath(QStringLiteral("requester-%1").arg(writes)));
        const QString ownAccount = text(requester.run({QStringLiteral("start")}), "account_id");
        QVERIFY(!ownAccount.isEmpty() && ownAccount != ownerAccount);

        auto redeeming =
            requester.launch({QStringLiteral("redeem"), code},
                             {QStringLiteral("--crash-after-writes"), QString::number(writes)});
        QVERIFY(redeeming->waitForFinished(processTimeoutMs));
        if (redeeming->exitCode() != 75) {
            QCOMPARE(redeeming->exitCode(), 0);
            completed = true;
            continue;
        }
        Json report = requester.run({QStringLiteral("start")});
        const std::string context = std::to_string(writes) + " writes, then " + report.dump();
        QVERIFY2(report.value("ok", false), context.c_str());
        QVERIFY2(!report["journal"].contains("selection"), context.c_str());
        if (text(report, "account_id") == ownAccount) {
            report = requester.run({QStringLiteral("redeem"), code});
            QVERIFY2(report.value("ok", false), (context + ", then " + report.dump()).c_str());
        }
        QCOMPARE(text(report, "account_id"), ownerAccount);
    }
    QVERIFY(completed);
}

QTEST_GUILESS_MAIN(TestCrashRecovery)
#include "tst_e2e_crash_recovery.moc"
