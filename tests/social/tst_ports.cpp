#include "app/core/controller.h"
#include "app/kit/ports.h"
#include "app/kit/ui.h"
#include "app/shell/app.h"
#include "app/shell/banner.h"
#include "app/shell/root.h"
#include "app/social/friend_screen.h"

#include "tests/support/offline_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace {

struct RefusingClipboard final : ui::Clipboard
{
    bool setText(const QString &text) override
    {
        texts.append(text);
        return false;
    }
    QStringList texts;
};

} // namespace

// The platform ports as the pages get them: the system's clipboard and launcher, and the root
// window handing its own ports (or the ones it was given) to the page a link opens.
class TestPorts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::loadFonts(assets::root() + QStringLiteral("/fonts")); }

    void systemClipboardReadsTheTextBack()
    {
        ui::SystemClipboard clipboard;
        const QString text =
            QStringLiteral("https://vornostle.example/play/?invite=ACDEFH&lang=en");
        QVERIFY(clipboard.setText(text));
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    // Only https and app links ever reach the desktop.
    void launcherRefusesOtherSchemes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("local file") << "file:///etc/passwd";
        QTest::newRow("plain http") << "http://vornostle.example/play/";
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("empty") << "";
    }
    void launcherRefusesOtherSchemes()
    {
        QFETCH(QString, address);
        QVERIFY(!ui::DesktopUrlLauncher().open(QUrl(address)));
    }

    void rootHandsItsPortsToTheFriendPage()
    {
        app::registerScreens();
        auto controller = vorn_test::offlineController();
        auto clipboard = std::make_shared<RefusingClipboard>();
        shell::RootOptions options;
        options.clipboard = clipboard;
        {
            shell::VornOstle root(controller, nullptr, options);
            root.resize(900, 800);
            root.show();
            QVERIFY(QTest::qWaitForWindowExposed(&root));
            QVERIFY(root.ports().urlLauncher);
            // Start-up settles first: the service is unreachable, so initialising ends failed.
            QTRY_VERIFY_WITH_TIMEOUT(!controller->busy() && controller->error(), 20000);
            root.takeLink(QStringLiteral("vornostle://join?invite=acdefh&lang=en"));
            QTRY_COMPARE(root.routedScreen(), QStringLiteral("friend"));
            auto *page = qobject_cast<social_screens::FriendScreen *>(root.screenView());
            QVERIFY(page);
            QCOMPARE(page->joinField()->text(), QStringLiteral("ACDEFH"));
            page->copy(QStringLiteral("ACDEFH"), social_screens::FriendScreen::Copied::Code);
            QCOMPARE(clipboard->texts, QStringList{QStringLiteral("ACDEFH")});
            QCOMPARE(page->message(), controller->t(QStringLiteral("social.copy_code_failed")));
            // The snack bar the page is given is the window's own.
            root.ports().snackBar(QStringLiteral("Copied"));
            QCOMPARE(root.snackBar()->text(), QStringLiteral("Copied"));
        }
        QVERIFY(vorn_test::releaseController(controller));
    }
};

QTEST_MAIN(TestPorts)
#include "tst_ports.moc"
