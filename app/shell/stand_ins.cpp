#include "app/shell/stand_ins.h"

#include <QKeyEvent>

namespace shell {

QString keyLabel(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Left:
        return QStringLiteral("Arrow Left");
    case Qt::Key_Right:
        return QStringLiteral("Arrow Right");
    case Qt::Key_Up:
        return QStringLiteral("Arrow Up");
    case Qt::Key_Down:
        return QStringLiteral("Arrow Down");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("Enter");
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Space:
        return QStringLiteral("Space");
    case Qt::Key_Tab:
        return QStringLiteral("Tab");
    case Qt::Key_Backspace:
        return QStringLiteral("Backspace");
    default:
        break;
    }
    const QString text = event.text();
    return text.size() == 1 && text.at(0).isPrint() ? text.toUpper() : QString();
}

void KeyboardControls::setOnAction(std::function<void(QString)> onAction)
{
    m_onAction = std::move(onAction);
}

void KeyboardControls::setOnNotice(std::function<void(QString)>) {}

QCoro::Task<> KeyboardControls::start()
{
    co_return;
}

QCoro::Task<> KeyboardControls::stop()
{
    co_return;
}

QCoro::Task<> KeyboardControls::refreshConnections()
{
    co_return;
}

void KeyboardControls::dispose()
{
    m_disposed = true;
    m_onAction = nullptr;
}

bool KeyboardControls::key(QKeyEvent *event)
{
    if (m_disposed || event->type() != QEvent::KeyPress || event->isAutoRepeat()) {
        return false;
    }
    static const QList<QPair<QString, QString>> defaults{
        {QStringLiteral("Arrow Left"), QStringLiteral("left")},
        {QStringLiteral("Arrow Right"), QStringLiteral("right")},
        {QStringLiteral("Arrow Up"), QStringLiteral("up")},
        {QStringLiteral("Arrow Down"), QStringLiteral("down")},
        {QStringLiteral("Enter"), QStringLiteral("confirm")},
        {QStringLiteral("Escape"), QStringLiteral("back")},
    };
    const QString label = keyLabel(*event);
    for (const auto &[bound, action] : defaults) {
        if (bound == label) {
            if (m_onAction) {
                m_onAction(action);
            }
            return true;
        }
    }
    return false;
}

void KeyboardControls::observeKeyboard(QKeyEvent *) {}

void KeyboardControls::clearKeyboardEvidence() {}

QCoro::Task<> KeyboardControls::vibration(bool)
{
    co_return;
}

QCoro::Task<> SilentAudio::unlock()
{
    co_return;
}

QCoro::Task<> SilentAudio::sync()
{
    co_return;
}

QCoro::Task<> SilentAudio::cue(QString, std::optional<QString>)
{
    co_return;
}

QCoro::Task<> SilentAudio::line(QString)
{
    co_return;
}

QCoro::Task<> SilentAudio::pause()
{
    co_return;
}

} // namespace shell
