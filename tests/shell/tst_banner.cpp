/*
 * Checks how a banner code becomes a line of text, which code is chosen when a room was replaced,
 * and what the licence list holds. The text rows run through a real string table built from small
 * JSON texts, so the lookup and its fallbacks are tested together. The licence test works on a
 * list that outlives a single call: it registers twice, reads the entries back and then adds one
 * more.
 */
#include "app/core/i18n.h"
#include "app/shell/banner.h"
#include "app/shell/licences.h"

#include <QTemporaryDir>
#include <QTest>

// The banner's code and text, and the licence list.
class TestBanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bannerText_data();
    void bannerText();
    void replacedRoomOverridesTheError();
    void licencesListFontsAndLibraries();
};

void TestBanner::bannerText_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("offline") << "OFFLINE"
                             << "en"
                             << "Offline.";
    QTest::newRow("replaced") << "CONNECTION_REPLACED"
                              << "en"
                              << "Replaced.";
    QTest::newRow("service unavailable") << "SERVICE_UNAVAILABLE"
                                         << "en"
                                         << "Service error.";
    QTest::newRow("interrupted") << "MATCH_INTERRUPTED"
                                 << "en"
                                 << "Interrupted.";
    QTest::newRow("update required") << "APP_UPDATE_REQUIRED"
                                     << "en"
                                     << "Update.";
    // CODE_INVALID is found under "error." plus the code. The next row has no such key in the
    // table and so ends at service_error.
    QTest::newRow("code with its own text") << "CODE_INVALID"
                                            << "en"
                                            << "Bad code.";
    QTest::newRow("code without a text") << "NICKNAME_TAKEN"
                                         << "en"
                                         << "Service error.";
    QTest::newRow("lower-case pass-through") << "preference_busy"
                                             << "en"
                                             << "Service error.";
    QTest::newRow("translated") << "OFFLINE"
                                << "ru"
                                << "Нет сети.";
    // The Russian table has no error.CODE_INVALID, so the English text is used before the general
    // service_error is considered.
    QTest::newRow("English where the translation lacks it") << "CODE_INVALID"
                                                            << "ru"
                                                            << "Bad code.";
    // With no error.X in either table the lookup moves on to service_error, which Russian does
    // have, hence "Сбой." and not the English text.
    QTest::newRow("unknown in both tables, translated fallback") << "X"
                                                                 << "ru"
                                                                 << "Сбой.";
}

void TestBanner::bannerText()
{
    QFETCH(QString, code);
    QFETCH(QString, language);
    QFETCH(QString, text);
    // Some codes map to plain keys, such as MATCH_INTERRUPTED to interrupted and
    // APP_UPDATE_REQUIRED to update_required. Others use the error. prefix.
    const QByteArray english =
        R"({"offline": "Offline.", "error.CONNECTION_REPLACED": "Replaced.",
            "service_error": "Service error.", "interrupted": "Interrupted.",
            "update_required": "Update.", "error.CODE_INVALID": "Bad code."})";
    const QByteArray russian = R"({"offline": "Нет сети.", "service_error": "Сбой."})";
    // For "en" the same table is passed twice, so the fallback cannot change the result.
    const auto strings = i18n::Strings::fromJson(
        language, english, language == QLatin1String("ru") ? russian : english);
    QCOMPARE(app::bannerText(code, [&](const QString &key) { return strings.text(key); }), text);
}

void TestBanner::replacedRoomOverridesTheError()
{
    // value_or turns a missing code into an empty string, so a wrong nullopt shows up as a failed
    // comparison.
    QCOMPARE(app::bannerCode(QStringLiteral("OFFLINE"), true).value_or(QString()),
             "CONNECTION_REPLACED");
    QCOMPARE(app::bannerCode(std::nullopt, true).value_or(QString()), "CONNECTION_REPLACED");
    QCOMPARE(app::bannerCode(QStringLiteral("OFFLINE"), false).value_or(QString()), "OFFLINE");
    // With neither an error nor a replaced room there is no code at all.
    QVERIFY(!app::bannerCode(std::nullopt, false));
}

void TestBanner::licencesListFontsAndLibraries()
{
    QTemporaryDir assets;
    QVERIFY(QDir(assets.path()).mkpath(QStringLiteral("fonts")));
    // Just this one licence file is written, so the first entry has a text to read and the second
    // meets a missing file.
    QFile licence(assets.filePath(QStringLiteral("fonts/NotoSans-OFL.txt")));
    QVERIFY(licence.open(QIODevice::WriteOnly));
    licence.write("SIL Open Font License");
    licence.close();
    licences::registerShipped(assets.path());
    licences::registerShipped(assets.path()); // again: no duplicates
    QStringList packages;
    for (const licences::Entry &entry : licences::entries())
        packages += entry.packages;
    // The order matters too, because the checks below pick entries by index.
    QCOMPARE(packages, (QStringList{"NotoSans", "CormorantGaramond", "MaterialIcons", "Qt", "QCoro",
                                    "qtkeychain", "SDL2", "libqrencode", "libwebp", "libvorbis",
                                    "libogg", "nlohmann_json"}));
    // This copy is taken before the extra entry is added, so its size serves as the old count at
    // the end.
    const QList<licences::Entry> entries = licences::entries();
    QCOMPARE(entries[0].text(), "SIL Open Font License");
    // A licence file that is missing says so instead of failing the page.
    QVERIFY(entries[1].text().contains(QLatin1String("CormorantGaramond-OFL.txt")));
    for (const licences::Entry &entry : entries)
        QVERIFY2(!entry.text().isEmpty(), qPrintable(entry.packages.join(',')));
    licences::add({{QStringLiteral("extra")}, [] { return QStringLiteral("text"); }});
    QCOMPARE(licences::entries().size(), entries.size() + 1);
}

QTEST_GUILESS_MAIN(TestBanner)
#include "tst_banner.moc"
