// The gallery's pages of the deck choice screen and the support pages' chrome at window sizes,
// over a game controller signed in to a keld-service the gallery starts for them: the decks, their
// champions and the chosen deck come from the game as the player sees them, in the language the
// controller is switched to before each page is built.
#include "app/core/controller.h"
#include "app/kit/bindings.h"
#include "app/kit/ui.h"
#include "app/screens/deck.h"
#include "app/kit/support_chrome.h"
#include "app/screens/support_champion.h"
#include "tools/gallery/connected_game.h"
#include "tools/gallery/deck_gallery.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

namespace gallery {

namespace {

bool save(QWidget &widget, const QString &file, QSize size)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    QApplication::processEvents();
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "vornostle-gallery: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// A support page's body: headings, the three champion panels, the button kinds and a panel.
QWidget *supportBody(const std::shared_ptr<GameController> &controller, bool wide, bool narrow)
{
    const ui::TextLookup lookup = ui::lookupOf(controller);
    const auto t = [&lookup](const char *key) {
        return ui::textOf(lookup, QString::fromLatin1(key));
    };
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(4, 4, 12, 16);
    layout->setSpacing(12);
    layout->addWidget(new ui::SupportHeading(t("social.selected_deck")));
    layout->addWidget(new screens::SupportChampion(
        controller, [] {}, false));
    if (wide) {
        layout->addWidget(new screens::SupportChampion(
            controller, [] {}, true));
        layout->addWidget(new screens::SupportChampion(controller));
    }
    layout->addWidget(new ui::SupportHeading(t("deck_title")));
    const auto buttonRow = [&](QList<QWidget *> buttons) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (QWidget *button : buttons)
            row->addWidget(button);
        row->addStretch(1);
        layout->addLayout(row);
    };
    ui::SupportButtonOptions plain;
    ui::SupportButtonOptions accent;
    accent.accent = true;
    accent.icon = QStringLiteral("person");
    ui::SupportButtonOptions selected;
    selected.selected = true;
    ui::SupportButtonOptions iconOnly;
    iconOnly.icon = QStringLiteral("settings");
    iconOnly.iconOnly = true;
    QList<QWidget *> buttons{new ui::SupportButton(
                                 t("fire"), [] {}, plain),
                             new ui::SupportButton(
                                 t("water"), [] {}, accent),
                             new ui::SupportButton(
                                 t("earth"), [] {}, selected),
                             new ui::SupportButton(
                                 t("back"), [] {}, iconOnly),
                             new ui::SupportButton(t("air"), {}, plain)};
    // A narrow page shows the kinds in two rows, as a page would wrap them.
    if (narrow) {
        buttonRow(buttons.mid(0, 3));
        buttonRow(buttons.mid(3));
    } else {
        buttonRow(buttons);
    }
    ui::SupportButtonOptions framed;
    framed.framed = true;
    framed.chevronRow = true;
    framed.expand = true;
    layout->addWidget(new ui::SupportButton(
        t("social.change_deck"), [] {}, framed));
    ui::SupportButtonOptions chevron;
    chevron.chevronRow = true;
    chevron.expand = true;
    chevron.icon = QStringLiteral("language");
    layout->addWidget(new ui::SupportButton(
        t("deck_use"), [] {}, chevron));
    auto *note =
        new ui::TextLabel(t("no_builder"), ui::supportType(18), Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(new ui::SupportPanel(note));
    layout->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

} // namespace

namespace {

bool renderIn(const QString &dir, const QString &suffix,
              const std::shared_ptr<GameController> &controller)
{
    const ui::TextLookup lookup = ui::lookupOf(controller);
    bool ok = true;
    const auto path = [&](const QString &name, QSize size) {
        return QDir(dir).filePath(QStringLiteral("%1-%2x%3%4.png")
                                      .arg(name)
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(suffix));
    };
    for (const QSize size :
         {QSize(1920, 1080), QSize(1280, 720), QSize(800, 900), QSize(420, 800)}) {
        {
            ui::GameBackground window(ui::backgroundFor(QStringLiteral("decks")));
            window.setContent(new screens::DeckScreen(controller));
            ok = save(window, path(QStringLiteral("screen-decks"), size), size) && ok;
        }
        {
            // The queue's page: cave art, the stacked header and the tall logo.
            ui::SupportScreenOptions queue;
            queue.caveArt = true;
            queue.stackedHeader = true;
            queue.logoHeight = 122;
            queue.maxWidth = 560;
            ui::SupportScreen page(controller, ui::textOf(lookup, QStringLiteral("deck_use")),
                                   supportBody(controller, false, size.width() < 600), queue);
            ok = save(page, path(QStringLiteral("screen-support-queue"), size), size) && ok;
        }
        {
            // The account's page: plain slate, a wider column and a taller back button.
            ui::SupportScreenOptions account;
            account.maxWidth = 860;
            account.titleMaxWidth = 280;
            account.backHeight = 50;
            ui::SupportScreen page(controller,
                                   ui::textOf(lookup, QStringLiteral("social.selected_deck")),
                                   supportBody(controller, true, size.width() < 600), account);
            ok = save(page, path(QStringLiteral("screen-support-account"), size), size) && ok;
        }
    }
    return ok;
}

} // namespace

bool renderDeckAndSupport(const QString &dir)
{
    ConnectedGame game;
    if (!game.start() || !game.connected()) {
        // Without the service there are no decks to show: the pages are left out, and a run in
        // CI fails.
        std::fprintf(stderr, "vornostle-gallery: no game signed in to keld-service; the deck and "
                             "support pages are left out\n");
        const QString ci = qEnvironmentVariable("CI").toLower();
        return ci != QLatin1String("true") && ci != QLatin1String("1");
    }
    const std::shared_ptr<GameController> controller = game.controller;
    controller->chooseDeck(QStringLiteral("water-air"));
    bool ok = true;
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ru")}) {
        controller->locale(language);
        for (const double scale : {1.0, 1.3}) {
            ui::displaySettings().setTextScaleOverride(scale);
            const QString suffix = QStringLiteral("-%1-%2").arg(
                language, scale > 1 ? QStringLiteral("130") : QStringLiteral("100"));
            ok = renderIn(dir, suffix, controller) && ok;
        }
    }
    ui::displaySettings().setTextScaleOverride(std::nullopt);
    controller->locale(QStringLiteral("en"));
    return ok;
}

} // namespace gallery
