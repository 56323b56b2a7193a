/*
 * Checks the path of an invitation code in both directions: typed text becomes a six-character
 * code, the code becomes a web or app link, and the link reader gets the code back. The host in
 * the web links depends on two environment variables, so init() clears both before each test, and
 * a test that wants other values sets them through a guard. For every host set up that way the
 * writer, the reader and the media catalogue have to agree.
 */
#include "app/core/origin.h"
#include "app/shell/links.h"
#include "app/shell/media_catalog.h"
#include "app/social/invitation.h"
#include "service-client/errors.h"

#include <QScopeGuard>
#include <QTest>

using social_screens::invitationLink;
using social_screens::LinkKind;
using social_screens::normalizeInviteCode;

namespace {

// Sets (or, for a null value, clears) an environment variable until the guard ends.
auto withEnvironment(const char *name, const QByteArray &value)
{
    // An unset variable and an empty one both read as an empty array, so whether it was set is
    // remembered separately and restored as such.
    const bool wasSet = qEnvironmentVariableIsSet(name);
    const QByteArray saved = qgetenv(name);
    // Null, as in QByteArray(), unsets the variable; an empty but non-null value would set it to
    // nothing.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
    // The caller has to keep the guard in a named variable, since a discarded one restores at
    // once. It copies the name pointer, not the characters, so the name must live as long as the
    // guard; the literals used here do.
    return qScopeGuard([=] {
        if (wasSet)
            qputenv(name, saved);
        else
            qunsetenv(name);
    });
}

} // namespace

class TestInvitationLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Keeps values inherited from the surrounding shell out of the tests: with both variables
    // unset the web host is the built-in vornostle.example.
    void init()
    {
        qunsetenv("VORN_OSTLE_ORIGIN");
        qunsetenv("VORN_OSTLE_WEB_HOST");
    }

    void typedCodesAreNormalisedOrRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("as shown") << "ACDEFH"
                                  << "ACDEFH";
        QTest::newRow("lower case with a blank") << "acd efh"
                                                 << "ACDEFH";
        QTest::newRow("dashes and outer blanks") << " AC-DE-FH "
                                                 << "ACDEFH";
        QTest::newRow("digits of the alphabet") << "347-69x"
                                                << "34769X";
        QTest::newRow("five symbols") << "ACDEF" << QString();
        QTest::newRow("seven symbols") << "ACDEFHJ" << QString();
        QTest::newRow("letter B") << "ACDEFB" << QString();
        QTest::newRow("letter O and digit 0") << "ACDEO0" << QString();
        QTest::newRow("tab inside") << "ACD\tEFH" << QString();
        QTest::newRow("Cyrillic look-alike A") << QString::fromUtf8("\xD0\x90"
                                                                    "CDEFH")
                                               << QString();
        QTest::newRow("full-width letters") << QString::fromUtf8("\xEF\xBC\xA1"
                                                                 "CDEFH")
                                            << QString();
        // Six letters and 25 blanks make 31 characters. Without the blanks it would be a good
        // code, so the length as typed is limited too.
        QTest::newRow("thirty-one characters")
            << QStringLiteral("ACDEFH") + QString(25, QLatin1Char(' ')) << QString();
        QTest::newRow("a whole link")
            << "https://vornostle.example/play/?invite=ACDEFH" << QString();
        QTest::newRow("empty") << "" << QString();
    }
    void typedCodesAreNormalisedOrRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(normalizeInviteCode(typed).value_or(QString()), expected);
        if (expected.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(keld_client::FormatError,
                                     invitationLink(typed, QStringLiteral("en")));
        }
    }

    void linksHaveTheirExactForm_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("app");
        QTest::addColumn<QString>("expected");
        QTest::newRow("web, Russian, typed loosely")
            << "acd-efh"
            << "ru" << false << "https://vornostle.example/play/?invite=ACDEFH&lang=ru";
        QTest::newRow("web, English")
            << "HJKMNP"
            << "en" << false << "https://vornostle.example/play/?invite=HJKMNP&lang=en";
        // The link names a shipped language in any case: de becomes en here, and so does the
        // region tag en-US below.
        QTest::newRow("web, unshipped language")
            << "HJKMNP"
            << "de" << false << "https://vornostle.example/play/?invite=HJKMNP&lang=en";
        QTest::newRow("web, region tag")
            << "HJKMNP"
            << "en-US" << false << "https://vornostle.example/play/?invite=HJKMNP&lang=en";
        QTest::newRow("app") << "34 76 9X"
                             << "ru" << true << "vornostle://join?invite=34769X&lang=ru";
    }
    void linksHaveTheirExactForm()
    {
        QFETCH(QString, code);
        QFETCH(QString, language);
        QFETCH(bool, app);
        QFETCH(QString, expected);
        const QUrl link = invitationLink(code, language, app ? LinkKind::App : LinkKind::Web);
        QCOMPARE(link.toString(QUrl::FullyEncoded), expected);
    }

    // Whatever the service origin, the links the game makes are the ones its own reader takes,
    // and the media rule names the same host.
    void writerReaderAndMediaAgreeOnTheWebHost_data()
    {
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<QByteArray>("webHost");
        QTest::addColumn<QString>("expectedHost");
        QTest::newRow("built-in") << QByteArray() << QByteArray() << "vornostle.example";
        QTest::newRow("local service")
            << QByteArray("http://127.0.0.1:8770") << QByteArray() << "127.0.0.1";
        QTest::newRow("local service, public host")
            << QByteArray("http://127.0.0.1:8770") << QByteArray("play.vornostle.example")
            << "play.vornostle.example";
        // The variable counts only as a bare host name; with a path or, in the next row, a port,
        // the host comes from the origin again.
        QTest::newRow("host with a path is ignored")
            << QByteArray("https://service.example") << QByteArray("evil.example/x")
            << "service.example";
        QTest::newRow("host with a port is ignored")
            << QByteArray("https://service.example") << QByteArray("evil.example:444")
            << "service.example";
    }
    void writerReaderAndMediaAgreeOnTheWebHost()
    {
        QFETCH(QByteArray, origin);
        QFETCH(QByteArray, webHost);
        QFETCH(QString, expectedHost);
        // Both guards last to the end of the function, also when a check returns early. All rows
        // run in one process, so api::webHost() has to follow the variables as they are at the
        // call.
        const auto originGuard = withEnvironment("VORN_OSTLE_ORIGIN", origin);
        const auto hostGuard = withEnvironment("VORN_OSTLE_WEB_HOST", webHost);
        QCOMPARE(api::webHost(), expectedHost);

        for (const LinkKind kind : {LinkKind::Web, LinkKind::App}) {
            const QUrl link = invitationLink(QStringLiteral("tu-vwxy"), QStringLiteral("en"), kind);
            QCOMPARE(presentation::inviteFromUri(link), std::optional<QString>("TUVWXY"));
            // Through its text too, as a link arrives from another launch.
            QCOMPARE(presentation::inviteFromUri(QUrl(link.toString())),
                     std::optional<QString>("TUVWXY"));
        }
        QCOMPARE(invitationLink(QStringLiteral("TUVWXY"), QStringLiteral("en")).host(),
                 expectedHost);

        // A SHA-256 digest is 64 hex digits; the same one stands in the address and in the entry.
        // Only the host differs between the rows, so a missing source points to a host the
        // catalogue does not accept.
        const QString digest(64, QLatin1Char('a'));
        const QByteArray media = "{\"assets\":{\"voice.en.a\":{\"url\":\"https://"
                                 + expectedHost.toUtf8() + "/media/" + digest.toLatin1()
                                 + ".ogg\",\"sha256\":\"" + digest.toLatin1() + "\"}}}";
        QVERIFY(media::MediaCatalog::fromText(media).source(QStringLiteral("voice.en.a")));
        QCOMPARE(api::webAddress(QStringLiteral("/terms")).toString(),
                 QStringLiteral("https://%1/terms").arg(expectedHost));
    }

    // With the variables cleared by init(), the reader's own host is vornostle.example.
    void theReaderRefusesInvitationsOfAnotherHost_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("another host") << "https://elsewhere.example/play/?invite=ACDEFH&lang=en";
        // Begins with the real host name, so a prefix comparison would let it in.
        QTest::newRow("look-alike host") << "https://vornostle.example.evil/play/?invite=ACDEFH";
        QTest::newRow("plain http") << "http://vornostle.example/play/?invite=ACDEFH";
        QTest::newRow("other app host") << "vornostle://open?invite=ACDEFH";
        // The reader is stricter than the typed field: there ACD-EFH would be cleaned to ACDEFH,
        // but a link with a dash in its code is refused.
        QTest::newRow("dashed code") << "vornostle://join?invite=ACD-EFH";
        QTest::newRow("code with junk") << "vornostle://join?invite=ACDEFH%0A";
    }
    void theReaderRefusesInvitationsOfAnotherHost()
    {
        QFETCH(QString, link);
        QCOMPARE(presentation::inviteFromUri(QUrl(link)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestInvitationLinks)
#include "tst_invitation_links.moc"
