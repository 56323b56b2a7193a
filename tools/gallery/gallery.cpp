// Renders the visual kit offscreen: every component in its states, the card faces of every school
// and type, portraits and the explanation dialog, in English and Russian at text scale 1 and 1.3.
//   vornostle-gallery --out DIR
#include "app/core/assets.h"
#include "app/kit/ui.h"
#include "tools/gallery/controls_gallery.h"
#include "tools/gallery/deck_gallery.h"
#include "tools/gallery/duel_gallery.h"
#include "tools/gallery/friend_gallery.h"
#include "tools/gallery/battle_gallery.h"
#include "tools/gallery/home_gallery.h"
#include "tools/gallery/lobby_gallery.h"
#include "tools/gallery/social_gallery.h"
#include "tools/gallery/story_gallery.h"
#include "tools/gallery/pages.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using ui::Json;

// A dark sheet holding a titled grid of specimens.
class Sheet final : public QWidget
{
public:
    // Builds a column of heading, grid and stretch. The stretch takes up spare height, so the
    // specimens stay at the top when the sheet is larger than they need.
    explicit Sheet(const QString &title)
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 16, 24, 24);
        column->setSpacing(12);
        auto *heading = new ui::TextLabel(title, ui::displayStyle(26), Qt::AlignLeft, this);
        column->addWidget(heading);
        m_grid = new QGridLayout;
        m_grid->setHorizontalSpacing(24);
        m_grid->setVerticalSpacing(18);
        column->addLayout(m_grid);
        column->addStretch(1);
    }
    // Wraps the specimen and its optional caption in a cell, which becomes their parent. The
    // alignment is applied both in the cell and in the grid, so a specimen keeps its own size and
    // is not stretched to the widest one in its column. Specimens without a useful size of their
    // own must therefore be given one before they are added.
    void add(QWidget *widget, int row, int column, const QString &caption = {},
             Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
    {
        auto *cell = new QWidget;
        auto *layout = new QVBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(widget, 0, alignment);
        if (!caption.isEmpty()) {
            auto *label = new ui::TextLabel(
                caption, ui::bodyStyle(12, 400, 0, QColor(0x9A, 0xA0, 0xB4)), Qt::AlignLeft);
            layout->addWidget(label);
        }
        m_grid->addWidget(cell, row, column, alignment);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The gradient runs over the current height, so it ends at the bottom edge whatever size
        // the specimens give the sheet.
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor(0x1A, 0x1E, 0x2C));
        fill.setColorAt(1, ui::palette::darkInk);
        painter.fillRect(rect(), fill);
    }

private:
    // Owned by the sheet's column layout; kept here so that add() can reach it.
    QGridLayout *m_grid;
};

// Without a size the widget takes its size hint, because a default QSize is invalid. The hint is
// read after show(), when fonts and styles have been applied and the layout knows its contents.
// The events processed afterwards bring the layout to the final size before the picture is taken.
bool save(QWidget &widget, const QString &file, QSize size = {})
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    widget.resize(size.isValid() ? size : widget.sizeHint());
    QApplication::processEvents();
    return gallery::writePicture(widget, file);
}

// Reads the decks from the source tree, by default from the current folder. A file that cannot be
// opened or understood gives an empty list and no error: the gallery then goes on without champion
// cards and with just the placeholder portraits.
QList<ui::DeckCharacter> catalogueDecks()
{
    QFile file(qEnvironmentVariable("VORN_SOURCE_DIR", QStringLiteral("."))
               + QStringLiteral("/content/catalogue.json"));
    QList<ui::DeckCharacter> decks;
    if (!file.open(QIODevice::ReadOnly))
        return decks;
    try {
        const Json catalogue = Json::parse(file.readAll().toStdString());
        for (const Json &deck : catalogue.at("decks"))
            decks.append({QString::fromStdString(deck.at("id").get<std::string>()),
                          QString::fromStdString(deck.at("character_id").get<std::string>()),
                          QString::fromStdString(deck.at("name").get<std::string>())});
    } catch (const Json::exception &) {
        // Drops what was read so far, so the list is complete or empty. If the third deck had no
        // name, the two before it would go as well.
        decks.clear();
    }
    return decks;
}

// What the kit's pictures share. The lookup, the cards and the decks belong to one language and
// are set once; the suffix changes with the text scale and must be set before each round. The
// drawing methods build their own widgets and do not depend on each other's order.
struct Render
{
    QString dir;
    QString suffix;
    ui::TextLookup lookup;
    ui::CardContext cards;
    QList<ui::DeckCharacter> decks;
    // Once false it stays false: later pictures are still written, but the run is reported as
    // failed.
    bool ok = true;

    // Joins the name, the suffix and the extension, as in "kit-buttons-ru-130.png". Without the
    // suffix the languages and scales would overwrite each other's files.
    void file(QWidget &widget, const QString &name, QSize size = {})
    {
        ok = save(widget, QDir(dir).filePath(name + suffix + QStringLiteral(".png")), size) && ok;
    }
    QString t(const char *key) const { return ui::textOf(lookup, QString::fromLatin1(key)); }

    // Lays the button kinds out in rows of up to three. The labels are translated words of
    // different lengths, while the captions under them stay English in both languages.
    void buttons()
    {
        Sheet sheet(QStringLiteral("OstleButton"));
        // Starts from the default options and lets the caller change just the fields it names, so
        // each specimen shows its difference from a plain button.
        auto options = [](auto change) {
            ui::ButtonOptions o;
            change(o);
            return o;
        };
        // An empty function still counts as an action. The specimens without action get nullptr
        // instead.
        auto press = [] {};
        // The last button of each row moves the row on with row++, so that increment has to move
        // along when a button is added at the end of a row.
        int row = 0;
        sheet.add(new ui::OstleButton(t("fire"), press, options([](auto &o) { o.primary = true; })),
                  row, 0, QStringLiteral("primary"));
        sheet.add(new ui::OstleButton(t("water"), press), row, 1, QStringLiteral("secondary"));
        sheet.add(
            new ui::OstleButton(t("earth"), press, options([](auto &o) { o.parchment = true; })),
            row++, 2, QStringLiteral("parchment"));
        sheet.add(new ui::OstleButton(t("air"), press,
                                      options([](auto &o) { o.primary = o.parchment = true; })),
                  row, 0, QStringLiteral("primary + parchment"));
        sheet.add(new ui::OstleButton(t("light"), press,
                                      options([](auto &o) { o.primary = o.compact = true; })),
                  row, 1, QStringLiteral("primary compact"));
        sheet.add(new ui::OstleButton(t("back"), press, options([](auto &o) { o.compact = true; })),
                  row++, 2, QStringLiteral("secondary compact"));
        sheet.add(new ui::OstleButton(t("dark"), press, options([](auto &o) {
                                          o.primary = true;
                                          o.icon = QStringLiteral("play_arrow");
                                      })),
                  row, 0, QStringLiteral("play arrow"));
        sheet.add(new ui::OstleButton(t("mind"), press, options([](auto &o) {
                                          o.icon = QStringLiteral("menu_book");
                                          o.trailingArrow = true;
                                      })),
                  row, 1, QStringLiteral("book glyph, trailing arrow"));
        sheet.add(new ui::OstleButton(t("spell"), press, options([](auto &o) {
                                          o.parchment = true;
                                          o.trailingArrow = true;
                                          o.icon = QStringLiteral("lock");
                                      })),
                  row++, 2, QStringLiteral("parchment, plain icon, chevron"));
        sheet.add(new ui::OstleButton(t("creature"), nullptr, options([](auto &o) {
                                          o.primary = true;
                                          o.icon = QStringLiteral("settings");
                                      })),
                  row, 0, QStringLiteral("primary without action"));
        sheet.add(new ui::OstleButton(t("heal"), nullptr,
                                      options([](auto &o) { o.icon = QStringLiteral("person"); })),
                  row, 1, QStringLiteral("secondary without action"));
        sheet.add(new ui::OstleButton(t("cancel_type"), nullptr,
                                      options([](auto &o) { o.parchment = true; })),
                  row++, 2, QStringLiteral("parchment without action"));
        sheet.add(new ui::OstleButton(t("pair.fire-water"), press, options([](auto &o) {
                                          o.primary = true;
                                          o.subtitle = QStringLiteral("Steam · 2:1");
                                          o.icon = QStringLiteral("sports_mma");
                                      })),
                  row, 0, QStringLiteral("subtitle"));
        sheet.add(new ui::OstleButton(t("pair.air-light"), press, options([](auto &o) {
                                          o.image =
                                              ui::pictures::inAssets(ui::pictures::homeBattleTile);
                                          o.subtitle = QStringLiteral("Vorn Ostle");
                                          o.minHeight = 110;
                                          o.hPadding = 40;
                                      })),
                  row++, 1, QStringLiteral("custom art with subtitle"), Qt::AlignLeft);
        auto *wide = new ui::OstleButton(t("fire.creature.strong"), press, options([](auto &o) {
                                             o.expand = true;
                                             o.primary = true;
                                         }));
        // The sheet keeps specimens at their own size, so an expanding button would have no extra
        // room to fill without this width.
        wide->setMinimumWidth(720);
        sheet.add(wide, row++, 0, QStringLiteral("expand"));
        file(sheet, QStringLiteral("kit-buttons"));
    }

    void panels()
    {
        Sheet sheet(
            QStringLiteral("Frame, ParchmentTitle, GameGlyph, SchoolBadge, Schools, GameLogo"));
        // Makes a new label on each call, since a widget can sit in one parent only.
        auto text = [&](const char *key) {
            return new ui::TextLabel(t(key), ui::bodyStyle(15, 400, 1.4), Qt::AlignCenter);
        };
        auto framed = [&](ui::FrameOptions options) {
            auto *frame = new ui::Frame(text("effect.pierce"), options);
            // A glowing frame is made higher by the glow above and below it, so its body keeps the
            // 150 height of the other two.
            frame->setFixedSize(300, 150 + (options.glow ? 2 * ui::Frame::glowExtent : 0));
            return frame;
        };
        ui::FrameOptions glow;
        glow.glow = true;
        glow.rounded = true;
        // fromRgba reads the first byte as alpha, so FF makes this tint opaque.
        glow.tint = QColor::fromRgba(0xFF747086);
        sheet.add(framed(ui::dialogFrame(false)), 0, 0, QStringLiteral("dialog frame"));
        sheet.add(framed(ui::dialogFrame(true)), 0, 1, QStringLiteral("dialog frame, rounded"));
        sheet.add(framed(glow), 0, 2, QStringLiteral("rounded with glow"));
        auto *title = new ui::ParchmentTitle(t("pair.light-mind"), 30);
        title->setFixedWidth(320);
        sheet.add(title, 1, 0, QStringLiteral("parchment title"));
        auto *compact = new ui::ParchmentTitle(t("water.spell.strong"), 19, true);
        compact->setFixedWidth(200);
        sheet.add(compact, 1, 1, QStringLiteral("compact title"));
        sheet.add(new ui::GameLogo(90), 1, 2, QStringLiteral("logo"));
        auto *glyphs = new QWidget;
        auto *glyphRow = new QHBoxLayout(glyphs);
        glyphRow->setContentsMargins(0, 0, 0, 0);
        // The order matters to the caption: the first tweldve names are the pictures, and the last
        // four, from "lock" on, are the plain icons.
        for (const char *icon : {"smart_toy", "menu_book", "group", "settings", "home", "style",
                                 "info_outline", "play_arrow", "music_note", "volume_up",
                                 "vibration", "language", "lock", "person", "close", "arrow_back"})
            glyphRow->addWidget(new ui::GameGlyph(QString::fromLatin1(icon), 28));
        sheet.add(glyphs, 2, 0, QStringLiteral("glyphs: twelve pictures, then plain icons"));
        auto *badges = new QWidget;
        auto *badgeRow = new QHBoxLayout(badges);
        badgeRow->setContentsMargins(0, 0, 0, 0);
        // The badges follow the kit's list, so a school added there appears here without a change.
        for (const QString &school : ui::knownSchools())
            badgeRow->addWidget(new ui::SchoolBadge(school, 44));
        sheet.add(badges, 2, 1, QStringLiteral("school badges"));
        // The name added at the end is not one of the known schools and shows how the text treats
        // a name it has no colour for.
        auto *schools = new ui::Schools(lookup, ui::knownSchools() << QStringLiteral("shadow"));
        schools->setFixedWidth(600);
        // The text wraps, so its height depends on its width. It is asked for at the same 600 as
        // the fixed width above; if the two differed, lines could be cut off or space left over.
        schools->setFixedHeight(schools->heightForWidth(600));
        sheet.add(schools, 3, 0, QStringLiteral("schools (an unknown name in the body colour)"));
        file(sheet, QStringLiteral("kit-panels"));
    }

    // Draws the same logo and button over each kind of background, so the pictures differ by the
    // background and the window shape alone.
    void backgrounds()
    {
        struct Case
        {
            const char *name;
            ui::BackgroundOptions options;
            QSize size;
        };
        // The flags are given by position, so a change in the order of the option's fields would
        // change what these cases show. The two home cases have the same flags and differ in
        // shape: 960x540 is wide, 420x740 is upright.
        const Case cases[] = {
            {"home-wide", {false, true, false}, {960, 540}},
            {"home-narrow", {false, true, false}, {420, 740}},
            {"battle", {true, false, false}, {960, 540}},
            {"slate", {false, false, true}, {960, 540}},
            {"other", {false, false, false}, {960, 540}},
        };
        for (const Case &c : cases) {
            auto *content = new QWidget;
            auto *layout = new QVBoxLayout(content);
            // This stretch and the one after the button share the spare height, which centres the
            // pair vertically.
            layout->addStretch(1);
            layout->addWidget(new ui::GameLogo(80), 0, Qt::AlignHCenter);
            layout->addWidget(
                new ui::OstleButton(
                    t("back"), [] {}, ui::ButtonOptions{QStringLiteral("play_arrow"), true}),
                0, Qt::AlignHCenter);
            layout->addStretch(1);
            ui::GameBackground background(c.options, content);
            // The size is passed because the window's shape is part of the case; the size hint
            // would shrink the window to the logo and the button.
            file(background, QStringLiteral("background-%1").arg(QLatin1String(c.name)), c.size);
        }
    }

    void pageShell()
    {
        auto *body = new QWidget;
        auto *layout = new QVBoxLayout(body);
        auto *frame =
            new ui::Frame(new ui::TextLabel(t("effect.shield"), ui::bodyStyle(15, 400, 1.4)),
                          ui::dialogFrame(true));
        layout->addWidget(frame);
        // Keeps the frame at the top of the page body instead of letting it grow to the full
        // height.
        layout->addStretch(1);
        auto *shell = new ui::PageShell(
            lookup, [] {}, t("pair.earth-light"), body, ui::PageShellOptions{34, 640});
        ui::GameBackground background(ui::BackgroundOptions{false, false, true}, shell);
        file(background, QStringLiteral("page-shell"), {900, 480});
    }

    // Builds one sheet for a school: a list of card faces at one size in columns 0 to 4, then
    // three of the same cards at other sizes in column 5.
    void cardsOf(const QString &school)
    {
        // Holds the bytes that name points into. It must live as long as name is used, so the call
        // to toLatin1 cannot be folded into the next line.
        const QByteArray s = school.toLatin1();
        const char *name = s.constData();
        // The second school of the two-school card. It is "mind" for the other schools and "fire"
        // for "mind" itself, so the card does not name one school twice.
        const char *partner = school == QLatin1String("mind") ? "fire" : "mind";
        struct Specimen
        {
            Json card;
            QString caption;
            ui::CardOptions options;
        };
        ui::CardOptions plain;
        ui::CardOptions raised;
        // Shown on a spell made with 5, so the face has a power above the card's own. The lowered
        // case shows 3 on a creature made with 4.
        raised.power = 6;
        ui::CardOptions lowered;
        lowered.power = 3;
        ui::CardOptions highlighted;
        highlighted.highlighted = true;
        // The first deck of the catalogue that starts with this school shows its champion card.
        QString deckPartner;
        for (const ui::DeckCharacter &deck : decks) {
            // The dash is part of the match, so a school whose name merely begins another one is
            // not taken for it. For "fire" and a deck "fire-water" the rest after five characters
            // is "water". A school that starts no deck leaves the partner empty and gets no
            // champion card.
            if (deck.deckId.startsWith(school + QLatin1Char('-'))) {
                deckPartner = deck.deckId.mid(school.size() + 1);
                break;
            }
        }
        // Kept in a variable for the same reason as the school's bytes: the card below is built
        // from a pointer into it.
        const QByteArray partnerName = deckPartner.toLatin1();
        // The sizes in the last column pick their cards from this list by position: 0 is the heal
        // card, 3 the creature with 5 and 5 the spell with 5. A card inserted before one of them
        // shifts those picks. The cancel card has no power, which is why it is given nullopt.
        std::vector<Specimen> specimens = {
            {gallery::card("gallery", "heal", {name}, 3), QStringLiteral("heal"), plain},
            {gallery::card("gallery", "cancel", {name}, std::nullopt), QStringLiteral("cancel"),
             plain},
            {gallery::card("gallery", "creature", {name}, 2), QStringLiteral("creature 2"), plain},
            {gallery::card("gallery", "creature", {name}, 5, "pierce"),
             QStringLiteral("creature 5"), highlighted},
            {gallery::card("gallery", "spell", {name}, 3), QStringLiteral("spell 3"), plain},
            {gallery::card("gallery", "spell", {name}, 5, "drain"),
             QStringLiteral("spell 5, shown 6"), raised},
            {gallery::card("gallery", "creature", {name}, 4), QStringLiteral("creature 4, shown 3"),
             lowered},
            {gallery::card("gallery", "spell", {name, partner}, 4), QStringLiteral("two schools"),
             plain},
        };
        // Added at the end, so the positions used below hold with or without a champion card.
        if (!deckPartner.isEmpty())
            specimens.push_back(
                {gallery::card("gallery", "creature", {name, partnerName.constData()}, 6, "shield"),
                 QStringLiteral("champion card"), plain});
        Sheet sheet(QStringLiteral("PlayingCard: %1").arg(ui::textOf(lookup, school)));
        int index = 0;
        for (const Specimen &specimen : specimens) {
            auto *face = new ui::PlayingCard(cards, specimen.card, specimen.options);
            face->setFixedSize(200, 296);
            // Five cards to a row: index 7 goes to row 1, column 2. With nine cards at most, two
            // rows are filled and column 5 stays free for the other sizes.
            sheet.add(face, index / 5, index % 5, specimen.caption);
            ++index;
        }
        auto *large = new ui::PlayingCard(cards, specimens[5].card, raised);
        large->setFixedSize(260, 384);
        sheet.add(large, 0, 5, QStringLiteral("large"));
        auto *compact = new ui::PlayingCard(cards, specimens[3].card, highlighted);
        compact->setFixedSize(130, 190);
        sheet.add(compact, 1, 5, QStringLiteral("compact"));
        auto *tiny = new ui::PlayingCard(cards, specimens[0].card, plain);
        // 56 is chosen to fall below the width of 60 named in the caption, so the sheet also
        // covers the face at that small size.
        tiny->setFixedSize(56, 84);
        sheet.add(tiny, 2, 5, QStringLiteral("under 60 wide"));
        file(sheet, QStringLiteral("cards-%1").arg(school));
    }

    // Shows up to four champions, one to a column, with the normal pose above and the defeated one
    // below. The columns after them hold the placeholder cases and the full figures.
    void portraits()
    {
        Sheet sheet(QStringLiteral("Portrait, ChampionFigure"));
        int column = 0;
        // mid() copes with a shorter list, so fewer decks simply give fewer columns.
        for (const ui::DeckCharacter &deck : decks.mid(0, 4)) {
            sheet.add(new ui::Portrait(deck.characterId, 150,
                                       {true, ui::ChampionPose::Normal, ui::fixedText(deck.name)}),
                      0, column, deck.name);
            sheet.add(
                new ui::Portrait(deck.characterId, 150,
                                 {false, ui::ChampionPose::Defeated, ui::fixedText(deck.name)}),
                1, column, QStringLiteral("defeated"));
            ++column;
        }
        // After the loop column is the first free one: 4 with four decks, which puts the figures
        // in column 5. With an empty list it is 0, and the sheet still has these two portraits.
        sheet.add(
            new ui::Portrait(QStringLiteral("nobody"), 150, {true, ui::ChampionPose::Normal, {}}),
            0, column, QStringLiteral("missing picture"));
        sheet.add(
            new ui::Portrait(QStringLiteral("../x"), 150, {true, ui::ChampionPose::Defeated, {}}),
            1, column, QStringLiteral("unsafe id, defeated"));
        // first() must not be called on an empty list, which is what a missing catalogue gives.
        if (!decks.isEmpty()) {
            const ui::DeckCharacter &deck = decks.first();
            sheet.add(new ui::ChampionFigure(deck.characterId, 320, ui::ChampionPose::Normal,
                                             ui::fixedText(deck.name)),
                      0, column + 1, QStringLiteral("figure"));
            sheet.add(new ui::ChampionFigure(deck.characterId, 320, ui::ChampionPose::Defeated,
                                             ui::fixedText(deck.name)),
                      1, column + 1, QStringLiteral("figure, defeated"));
        }
        file(sheet, QStringLiteral("portraits"));
    }

    // Unlike the sheets, the window is shown and sized before its contents are made, so the
    // explanation opens over a page that is already visible and has its final size.
    void dialog()
    {
        ui::GameBackground window(ui::BackgroundOptions{true, false, false});
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(900, 600);
        window.show();
        auto *page = new QWidget(&window);
        // No layout ties the page to the window, so it is sized by hand. The picture below is
        // taken at the same 900x600; another size there would resize the window and leave the page
        // behind.
        page->setGeometry(window.rect());
        // A child added to a window that is already visible stays hidden until it is shown itself.
        page->show();
        ui::showActionExplanation(page, t("back"), t("close"), t("home_action_pending"),
                                  t("pair.dark-mind"));
        // A second tap behind the open dialog shows nothing.
        ui::showActionExplanation(page, t("back"), t("close"), t("effect.none"), t("spell"));
        file(window, QStringLiteral("dialog-explanation"), {900, 600});
    }
};

} // namespace

// Prepares the application, the fonts and the theme, then draws the kit for each language and
// scale, and after that the page groups. The result is 0 when the pictures were written, 1 when
// something failed and 2 when the output folder was not given.
int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform when it is built. A platform set
    // by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the PNG files."),
                                 QStringLiteral("dir"));
    parser.addOption(out);
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Render only one group of pages: friend."),
                                  QStringLiteral("group"));
    parser.addOption(only);
    // Ends the program itself for --help and for options it does not know.
    parser.process(application);
    if (!parser.isSet(out)) {
        std::fprintf(stderr, "vornostle-gallery: --out DIR is required\n");
        return 2;
    }
    const QString dir = parser.value(out);
    // Creates missing parent folders too, and an existing folder is fine.
    QDir().mkpath(dir);

    const QString root = assets::root();
    // Stops at once, because text in a substitute font would have other widths and make the
    // pictures useless for comparison.
    if (const QStringList missing = ui::loadFonts(root + QStringLiteral("/fonts"));
        !missing.isEmpty()) {
        std::fprintf(stderr, "vornostle-gallery: fonts missing: %s\n",
                     qPrintable(missing.join(u' ')));
        return 1;
    }
    ui::installGameTheme(application);
    // Leaves before the kit is drawn, so the friend pages can be made alone. Without the option
    // the value is empty and the full run follows.
    if (parser.value(only) == QLatin1String("friend"))
        return renderFriend(dir) ? 0 : 1;
    bool ok = true;
    for (const char *locale : {"en", "ru"}) {
        Render render;
        // A language whose strings cannot be loaded ends the run, since the labels in its pictures
        // come from them.
        try {
            render.lookup = ui::lookupIn(i18n::Strings::load(QString::fromLatin1(locale), root));
        } catch (const assets::AssetError &error) {
            std::fprintf(stderr, "vornostle-gallery: %s\n", error.what());
            return 1;
        }
        render.decks = catalogueDecks();
        // Built after the decks are read, because the card context is given them here.
        render.cards = {render.lookup, nullptr, ui::fixedDecks(render.decks)};
        render.dir = dir;
        for (const double scale : {1.0, 1.3}) {
            // Set before the round's widgets are built, so they are measured and drawn at this
            // scale.
            ui::displaySettings().setTextScaleOverride(scale);
            // The scale is written as a percentage without a dot: 1.3 in Russian gives "-ru-130".
            render.suffix = QStringLiteral("-%1-%2").arg(
                QLatin1String(locale), scale > 1 ? QStringLiteral("130") : QStringLiteral("100"));
            render.buttons();
            render.panels();
            render.backgrounds();
            render.pageShell();
            for (const QString &school : ui::knownSchools())
                render.cardsOf(school);
            render.portraits();
            render.dialog();
            render.ok = renderDuelEffects(dir, render.suffix, render.cards) && render.ok;
        }
        // The loop ends at 1.3, and the duel pages take no scale of their own, so without this
        // line they would be drawn enlarged.
        ui::displaySettings().setTextScaleOverride(1.0);
        ok = renderDuel(dir, QString::fromLatin1(locale)) && ok;
        ok = ok && render.ok;
    }
    // Each group is called before ok is looked at, so one failure does not keep the later groups
    // from being drawn.
    ok = renderHome(dir) && ok;
    ok = gallery::renderControls(dir) && ok;
    // This group switches the text scale itself and clears the override when it has drawn its
    // pages, so the 1.0 set above does not reach the groups after it.
    ok = gallery::renderDeckAndSupport(dir) && ok;
    ok = gallery::renderStory(dir) && ok;
    ok = renderFriend(dir) && ok;
    ok = gallery::renderLobbies(dir) && ok;
    ok = gallery::renderRatings(dir) && ok;
    // Printed after a failed write as well; the exit code tells whether the set is complete.
    std::printf("vornostle-gallery: pictures in %s\n", qPrintable(QDir(dir).absolutePath()));
    return ok ? 0 : 1;
}
