#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// The platform services pages reach besides the game controller: the clipboard, the system's
// URL launcher and the root window's snack bar. The root window owns one of each and hands them
// to every page it makes (shell::ScreenContext); tests hand fakes in their place.
namespace ui {

// The system clipboard as the pages use it: a text is either on it afterwards or the call says
// it is not.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // Puts text on the clipboard; true only when reading the clipboard back gives text.
    virtual bool setText(const QString &text) = 0;
};

// The toolkit's clipboard. The toolkit reports no failure of its own, so a text that does not
// read back (no clipboard on the platform, another program took it at once) counts as failed.
class SystemClipboard final : public Clipboard
{
public:
    bool setText(const QString &text) override;
};

// Opens an https address in the system browser, or an app link ("vornostle:") in the program the
// system has for its scheme.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    // False when nothing could take the address (an unregistered scheme, no browser).
    virtual bool open(const QUrl &url) = 0;
};

// The desktop's launcher (QDesktopServices). Only https and "vornostle" addresses are handed
// on; any other scheme is refused here, so a page can never start a local file or program.
class DesktopUrlLauncher final : public UrlLauncher
{
public:
    bool open(const QUrl &url) override;
};

// Shows a short notice in the root window's snack bar; a new notice replaces the one shown.
using SnackBar = std::function<void(const QString &text)>;

// What a page is given of the platform. Members are never null once the root window made them.
struct Ports
{
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<UrlLauncher> urlLauncher;
    SnackBar snackBar;

    // The system's clipboard and launcher, and a snack bar that shows nothing.
    static Ports system();
};

} // namespace ui
