// The gallery's pages of the deck choice screen and the support pages' chrome, rendered at window
// sizes from the catalogue's decks.
#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/ui.h"
#include "app/screens/deck.h"
#include "app/screens/support_chrome.h"
#include "tools/gallery/deck_gallery.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

namespace gallery {

namespace {

using screens::Json;

struct Deck
{
    QString id;
    QString characterId;
    QString name;
};

screens::DeckModel modelOf(const QList<Deck> &decks, ui::TextLookup lookup, QString language,
                           QString chosen)
{
    screens::DeckModel model;
    model.decks = [decks] {
        Json list = Json::array();
        for (const Deck &deck : decks) {
            Json entry = Json::object();
            entry["id"] = deck.id.toStdString();
            entry["schools"] = Json::array();
            for (const QString &school : deck.id.split(QLatin1Char('-')))
                entry["schools"].push_back(school.toStdString());
            list.push_back(entry);
        }
        return list;
    };
    model.deckId = [chosen] { return chosen; };
    model.characterId = [decks](const QString &id) {
        for (const Deck &deck : decks) {
            if (deck.id == id)
                return deck.characterId;
        }
        return QString();
    };
    model.championName = [decks](const QString &id) {
        for (const Deck &deck : decks) {
            if (deck.id == id)
                return deck.name;
        }
        return QString();
    };
    model.lookup = std::move(lookup);
    model.language = [language] { return language; };
    model.reducedMotion = [] { return true; };
    model.chooseDeck = [](const QString &) {};
    model.confirm = [](const QString &) {};
    model.goHome = [] {};
    return model;
}

bool save(QWidget &widget, const QString &file, QSize size)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "vornostle-gallery: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// A support page's body: headings, the three champion panels, the button kinds and a panel.
QWidget *supportBody(const screens::DeckModel &model, const ui::TextLookup &lookup, bool wide)
{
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
    layout->addWidget(new screens::SupportHeading(t("social.selected_deck")));
    layout->addWidget(new screens::SupportChampion(
        model, [] {}, false));
    if (wide) {
        layout->addWidget(new screens::SupportChampion(
            model, [] {}, true));
        layout->addWidget(new screens::SupportChampion(model));
    }
    layout->addWidget(new screens::SupportHeading(t("deck_title")));
    const auto buttonRow = [&](QList<QWidget *> buttons) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (QWidget *button : buttons)
            row->addWidget(button);
        row->addStretch(1);
        layout->addLayout(row);
    };
    screens::SupportButtonOptions plain;
    screens::SupportButtonOptions accent;
    accent.accent = true;
    accent.icon = QStringLiteral("person");
    screens::SupportButtonOptions selected;
    selected.selected = true;
    screens::SupportButtonOptions iconOnly;
    iconOnly.icon = QStringLiteral("settings");
    iconOnly.iconOnly = true;
    buttonRow({new screens::SupportButton(
                   t("fire"), [] {}, plain),
               new screens::SupportButton(
                   t("water"), [] {}, accent),
               new screens::SupportButton(
                   t("earth"), [] {}, selected),
               new screens::SupportButton(
                   t("back"), [] {}, iconOnly),
               new screens::SupportButton(t("air"), {}, plain)});
    screens::SupportButtonOptions framed;
    framed.framed = true;
    framed.chevronRow = true;
    framed.expand = true;
    layout->addWidget(new screens::SupportButton(
        t("social.change_deck"), [] {}, framed));
    screens::SupportButtonOptions chevron;
    chevron.chevronRow = true;
    chevron.expand = true;
    chevron.icon = QStringLiteral("language");
    layout->addWidget(new screens::SupportButton(
        t("deck_use"), [] {}, chevron));
    auto *note = new ui::TextLabel(t("no_builder"), support_chrome::supportType(18),
                                   Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(new screens::SupportPanel(note));
    layout->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

} // namespace

namespace {

bool renderIn(const QString &dir, const QString &suffix, const QString &language,
              const ui::TextLookup &lookup)
{
    QFile file(qEnvironmentVariable("VORN_SOURCE_DIR", QStringLiteral("."))
               + QStringLiteral("/content/catalogue.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vornostle-gallery: cannot read %s\n", qPrintable(file.fileName()));
        return false;
    }
    QList<Deck> decks;
    try {
        const Json catalogue = Json::parse(file.readAll().toStdString());
        for (const Json &deck : catalogue.at("decks")) {
            decks.append({QString::fromStdString(deck.at("id").get<std::string>()),
                          QString::fromStdString(deck.at("character_id").get<std::string>()),
                          QString::fromStdString(deck.at("name").get<std::string>())});
        }
    } catch (const Json::exception &) {
        std::fprintf(stderr, "vornostle-gallery: the catalogue's decks cannot be read\n");
        return false;
    }
    auto facade = api::VornApi::create(
        QUrl(QStringLiteral("http://127.0.0.1:1/")), api::transport::makeClient(),
        QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()));
    auto controller =
        GameController::create(facade, std::make_shared<platform::MemoryPreferences>(),
                               i18n::Strings::load(language, assets::root()), assets::root());

    bool ok = true;
    const screens::DeckModel model = modelOf(decks, lookup, language, QStringLiteral("water-air"));
    const auto path = [&](const QString &name, QSize size) {
        return QDir(dir).filePath(QStringLiteral("%1-%2x%3%4.png")
                                      .arg(name)
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(suffix));
    };
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 720), QSize(800, 900)}) {
        {
            ui::GameBackground window(ui::BackgroundOptions{false, false, true});
            auto *screen = new screens::DeckScreen(model);
            window.setContent(screen);
            ok = save(window, path(QStringLiteral("screen-decks"), size), size) && ok;
        }
        {
            // The queue's page: cave art, the stacked header and the tall logo.
            screens::SupportScreenOptions queue;
            queue.caveArt = true;
            queue.stackedHeader = true;
            queue.logoHeight = 122;
            queue.maxWidth = 560;
            screens::SupportScreen page(controller, ui::textOf(lookup, QStringLiteral("deck_use")),
                                        supportBody(model, lookup, false), queue);
            ok = save(page, path(QStringLiteral("screen-support-queue"), size), size) && ok;
        }
        {
            // The account's page: plain slate, a wider column and a taller back button.
            screens::SupportScreenOptions account;
            account.maxWidth = 860;
            account.titleMaxWidth = 280;
            account.backHeight = 50;
            screens::SupportScreen page(controller,
                                        ui::textOf(lookup, QStringLiteral("social.selected_deck")),
                                        supportBody(model, lookup, true), account);
            ok = save(page, path(QStringLiteral("screen-support-account"), size), size) && ok;
        }
    }
    controller->dispose();
    return ok;
}

} // namespace

bool renderDeckAndSupport(const QString &dir)
{
    bool ok = true;
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ru")}) {
        const ui::TextLookup lookup = ui::lookupIn(i18n::Strings::load(language, assets::root()));
        for (const double scale : {1.0, 1.3}) {
            ui::displaySettings().setTextScaleOverride(scale);
            const QString suffix = QStringLiteral("-%1-%2").arg(
                language, scale > 1 ? QStringLiteral("130") : QStringLiteral("100"));
            ok = renderIn(dir, suffix, language, lookup) && ok;
        }
    }
    ui::displaySettings().setTextScaleOverride(std::nullopt);
    return ok;
}

} // namespace gallery
