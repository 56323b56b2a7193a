// The gallery's pages of the controls page, over the input hub with a pad the gallery plugs in.
#include "tools/gallery/controls_gallery.h"

#include "app/core/controller.h"
#include "app/screens/controls.h"
#include "app/shell/controls.h"
#include "platform/memory_preferences.h"
#include "tests/shell/fake_pads.h"
#include "tests/support/keyboard_observer.h"
#include "tests/support/offline_controller.h"
#include "tools/gallery/pages.h"

#include <QCoroTask>
#include <QDir>
#include <QKeyEvent>
#include <QTest>

namespace gallery {

namespace {

// Capture also has the pad plugged in; only NoDevice goes without one.
enum class Case { Capture, Pad, NoDevice };

// Builds a controller, hub and page for this picture alone, so a plugged pad or an open capture
// cannot leak into the next.
bool renderCase(const QString &dir, const QString &language, QSize size, Case shown)
{
    auto controller =
        vorn_test::offlineController(std::make_shared<platform::MemoryPreferences>(), language);
    // Kept here as well as given to the hub, so a pad can be plugged in after the hub has started.
    auto pads = std::make_shared<vorn_test::FakePadSource>();
    auto hub = std::make_unique<shell::ControlsHub>(controller, pads);
    QCoro::waitFor(hub->start());
    if (shown != Case::NoDevice) {
        pads->plug(QStringLiteral("1"));
    }
    auto *page = new screens::ControlsScreen(controller, hub.get());
    auto window = pageWindow(QStringLiteral("controls"), page, size);
    if (shown == Case::Capture) {
        // A key typed on the keyboard is what makes its column show.
        vorn_test::KeyboardObserver observer(hub.get());
        page->installEventFilter(&observer);
        QTest::keyClick(page, Qt::Key_Shift);
        page->removeEventFilter(&observer);
        // Begun only after the Shift click is over, so that key is not taken as the new binding
        // for Confirm.
        hub->beginCapture(input::Device::Keyboard, input::Action::Confirm);
    }
    QApplication::processEvents();
    // A second pass handles events that the first one left queued, before the picture is taken.
    QApplication::processEvents();
    const QString name = QStringLiteral("controls-%1-%2-%3")
                             .arg(sizeName(size), language,
                                  shown == Case::Capture ? QStringLiteral("capture")
                                  : shown == Case::Pad   ? QStringLiteral("pad")
                                                         : QStringLiteral("no-device"));
    const bool ok = writePicture(*window, QDir(dir).filePath(name + QStringLiteral(".png")));
    // The page was given a bare pointer to the hub, so the window goes first, then the hub, and
    // the controller last.
    window.reset();
    hub->dispose();
    hub.reset();
    controller->dispose();
    return ok;
}

} // namespace

// Two languages, three sizes and three cases make 18 pictures.
bool renderControls(const QString &dir)
{
    bool ok = true;
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ru")}) {
        for (const QSize size : {QSize(1920, 1080), QSize(1280, 720), QSize(420, 800)}) {
            for (const Case shown : {Case::Capture, Case::Pad, Case::NoDevice}) {
                // The call stands left of the && so it runs even after a failure; the other way
                // round, one failed picture would skip all the later ones.
                ok = renderCase(dir, language, size, shown) && ok;
            }
        }
    }
    return ok;
}

} // namespace gallery
