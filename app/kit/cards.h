#pragma once

#include "app/kit/widgets.h"
#include "app/kit/idle_media.h"
#include "service-client/json.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

using Json = keld_client::Json;

// One entry of the catalogue's "deck_characters": the deck (its two schools joined by "-"), its
// champion's character id and display name.
struct DeckCharacter
{
    QString deckId;
    QString characterId;
    QString name;
};
// The catalogue's "deck_characters"; a missing list is empty and malformed entries are skipped.
QList<DeckCharacter> deckCharacters(const Json &catalog);

// The decks' champions as the game knows them at the moment of the call.
using DeckSource = std::function<QList<DeckCharacter>()>;
// A source that always gives decks.
DeckSource fixedDecks(QList<DeckCharacter> decks);

// What the card functions read from the game: texts, the champions' display names and the
// decks' champions. In the app these come from the game controller and are read again at each
// refresh, so a card made before the catalogue arrived shows its champion once it has.
struct CardContext
{
    TextLookup lookup;
    std::function<QString(const QString &characterId)> characterName;
    DeckSource decks;
};

// The fields of a card as the service sends it, read leniently: a missing or non-integer power is
// 0 (and has no integer power), missing schools are none, a missing type is empty.
struct CardFields
{
    QString id;
    QString type;
    QStringList schools;
    int power = 0;
    bool hasIntegerPower = false;
    QString effect;
};
CardFields cardFields(const Json &card);

enum class ChampionPose { Normal, Defeated };

// The champion picture of a character; empty when the id may not be part of a path.
QString championArt(const QString &characterId, ChampionPose pose = ChampionPose::Normal);
// The deck-characters entry whose deck is the card's two schools in the card's order, when the
// card is a two-school creature and one matches.
std::optional<DeckCharacter> cardChampion(const Json &card, const QList<DeckCharacter> &decks);
// The school a card's art is drawn from.
QString artSchool(const Json &card);
// The picture of a card's art; empty when the school may not be part of a path.
QString cardArt(const Json &card, const QList<DeckCharacter> &decks);
// The text key of a card's name when it is not a champion.
QString cardNameKey(const Json &card);
// A card's display name.
QString cardName(const CardContext &context, const Json &card);
// The card's effect, or "none".
QString cardEffect(const Json &card);
// t("cancel_type") for cancel cards, t(type) otherwise.
QString cardTypeLabel(const CardContext &context, const Json &card);

// Size classes of a card box: large, compact, and whether the title is a parchment plate.
struct CardClasses
{
    bool large = false;
    bool compact = false;
    bool parchmentTitle = false;
};
CardClasses cardClasses(QSizeF box, double textScale);

struct CardOptions
{
    bool highlighted = false;
    std::function<void()> onTap;
    std::optional<int> power; // shown instead of the card's own
    std::optional<qreal> height;
};

// Everything a card face shows, resolved from the card and the game's texts.
struct CardFace
{
    QString art;
    QString badgeSchool;
    QString name;
    QString typeLine;
    bool cancel = false;
    QString powerLabel;
    QString shownPower;
    QString bonusLine;
    QString effectText;
    bool highlighted = false;
    QString accessibleName;
    bool operator==(const CardFace &) const = default;
};
CardFace cardFace(const CardContext &context, const Json &card, const CardOptions &options);

// Paints a card face into box. The glow of a highlighted card spreads up to glowMargin(7) past
// the box; callers that want it whole leave that room. The face (without the glow) is rendered
// once per content and size and kept in the pixmap cache.
void paintPlayingCard(QPainter &painter, const QRectF &box, const CardFace &face,
                      qreal scrollOffset = 0);

// The card face used in the hand, the reveal and the discard flight. It does not react to
// pointer taps (the duel screen handles taps and drags); with onTap it is a button for
// accessibility. The wheel scrolls its body when the text is longer than the card. refresh()
// reads its context again (texts, champions), as a screen does when the game changes.
class PlayingCard final : public QWidget
{
    Q_OBJECT

public:
    PlayingCard(CardContext context, Json card, CardOptions options = {},
                QWidget *parent = nullptr);

    const CardFace &face() const { return m_face; }
    CardClasses classes() const;
    bool isHighlighted() const { return m_face.highlighted; }
    void setHighlighted(bool highlighted);
    void refresh();
    // Runs the accessibility tap action.
    void activate();
    bool hasTapAction() const { return bool(m_options.onTap); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    CardContext m_context;
    Json m_card;
    CardOptions m_options;
    CardFace m_face;
    qreal m_scroll = 0;
};

// The portrait's recovery state: (generation, attempts) is the identity of its picture.
struct PortraitState
{
    int generation = 0;
    int attempts = 0;
    bool recovering = false;
    std::optional<quint64> bundle;
};

// A text a widget reads again at each refresh (a translated name, for example).
using TextSource = std::function<QString()>;
// A source that always gives text.
TextSource fixedText(QString text);

// A champion picture in a square, covering it; framed portraits have rounded corners and the thin
// frame stretched over them. A picture that fails to load shows the fallback at once and is
// reloaded once per generation, after the frame, when the portrait is still shown. refresh()
// reads the label again and loads the picture of a new asset bundle.
class Portrait : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        bool framed = false;
        ChampionPose pose = ChampionPose::Normal;
        TextSource semanticLabel;
    };
    Portrait(QString characterId, qreal size, Options options, QWidget *parent = nullptr);

    void setCharacter(const QString &characterId, ChampionPose pose);
    // The side of the square (the widget takes it as its fixed size).
    void setSize(qreal size);
    void refresh();
    const PortraitState &state() const { return m_state; }
    // The picture shown now; empty when the fallback shows.
    QString shownPicture() const;
    bool showsFallback() const { return m_picture.isNull(); }
    const media::IdleMedia &idleMedia() const { return m_idle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Paints the square (picture, fallback and frame) into box.
    void paintSquare(QPainter &painter, const QRectF &box) const;
    // Names what paintSquare shows: changes whenever the picture or the fallback does.
    QPair<qint64, qint64> pictureKey() const
    {
        return {m_picture.cacheKey(), m_fallback.cacheKey()};
    }
    ChampionPose pose() const { return m_options.pose; }

private:
    void resetRecovery();
    void load();
    void applyLabel();
    void recover();

    QString m_characterId;
    qreal m_size;
    Options m_options;
    PortraitState m_state;
    QPixmap m_picture;
    QPixmap m_fallback; // the normal art behind a defeated portrait's failure
    // Shows the picture where the champion's idle media would play.
    media::IdleMedia m_idle;
};

// An unframed portrait faded out at its edges. The faded square is painted once per size, pixel
// ratio and picture (kept for all figures in the pixmap cache) and copied on later paints (the two
// fades cover the whole square).
class ChampionFigure final : public Portrait
{
    Q_OBJECT

public:
    ChampionFigure(QString characterId, qreal size, ChampionPose pose, TextSource label,
                   QWidget *parent = nullptr);

    // The faded square the figure shows, at its size and pixel ratio.
    QPixmap picture();
    // The widget beneath paints the figure's picture into its own (the figure then paints
    // nothing itself, and an update of the figure repaints that widget where the figure is).
    void setPaintedBeneath(bool beneath);
    bool paintedBeneath() const { return m_paintedBeneath; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct FadedKey
    {
        QSize size;
        qreal ratio = 0;
        QPair<qint64, qint64> picture;
        ChampionPose pose = ChampionPose::Normal;
        bool operator==(const FadedKey &) const = default;
    };
    QImage faded(qreal ratio) const;

    QPixmap m_faded;
    FadedKey m_fadedKey;
    bool m_paintedBeneath = false;
};

} // namespace ui
