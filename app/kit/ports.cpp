/*
 * Connects the pages' clipboard and address-opening interfaces to Qt, reporting failure through a
 * bool.
 */
#include "app/kit/ports.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace ui {

bool SystemClipboard::setText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    // Reading back turns a silent failure into false.
    return clipboard->text(QClipboard::Clipboard) == text;
}

bool DesktopUrlLauncher::open(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    // QUrl lower-cases the scheme, so "HTTPS:" passes too.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("vornostle"))
        return false;
    return QDesktopServices::openUrl(url);
}

Ports Ports::system()
{
    Ports ports;
    ports.clipboard = std::make_shared<SystemClipboard>();
    ports.urlLauncher = std::make_shared<DesktopUrlLauncher>();
    // An empty function would throw when called; this one does nothing.
    ports.snackBar = [](const QString &) {};
    return ports;
}

} // namespace ui
