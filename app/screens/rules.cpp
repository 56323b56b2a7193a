/*
 * Lays out the game's rules as framed panels of text with optional pictures. TutorialRules makes
 * one RulePanel per text key and stacks them; a RulePanel wraps its Inner widget in a frame, and
 * Inner places the label and the picture by hand. Heights are found from widths on the way down:
 * the stack asks its panels, a panel takes off the frame's spacing and asks Inner, and Inner asks
 * the label and the picture. Inner measures and places by the same width test, so both halves must
 * change together.
 */
#include "app/screens/rules.h"

#include "app/core/controller.h"
#include "app/kit/accessible.h"
#include "app/kit/images.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace screens {

namespace {

// Sizes in pixels. At 650, the narrowest inner width with the picture beside the text, the text
// column gets 650 - 288 - 24 = 338.
constexpr qreal besideWidth = 650;
constexpr int besidePictureWidth = 288;
constexpr int besideGap = 24;
constexpr int aboveGap = 16;
constexpr int panelGap = 10;

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. TutorialRules uses a key as the text key, in the panel's object name and, through
// rulePicture, to find the picture.
const QStringList &ruleKeys()
{
    static const QStringList keys{
        QStringLiteral("tutorial_intro"),      QStringLiteral("tutorial_types"),
        QStringLiteral("tutorial_full"),       QStringLiteral("tutorial_death"),
        QStringLiteral("tutorial_exhaustion"), QStringLiteral("tutorial_timer"),
        QStringLiteral("input_hint"),          QStringLiteral("tutorial_return"),
    };
    return keys;
}

QString tutorialPicture(const QString &name)
{
    return QStringLiteral("assets/images/tutorial/") + name + QStringLiteral(".webp");
}

// tutorial_timer gives assets/images/tutorial/tutorial_timer.webp. A new rule key shown with
// images therefore needs a file of its own name, or a case here as tutorial_intro has.
QString rulePicture(const QString &ruleKey)
{
    return tutorialPicture(
        ruleKey == QLatin1String("tutorial_intro") ? QStringLiteral("tutorial_drag_v1") : ruleKey);
}

bool picturesBeside(qreal innerWidth)
{
    return innerWidth >= besideWidth;
}

QLabel *selectableText(const QString &text, const ui::TextStyle &style, Qt::Alignment alignment,
                       QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps QLabel from treating a text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setFont(ui::styleFont(style));
    // QLabel picks a focus policy of its own when these flags are set, so the NoFocus call has to
    // come after this one.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Selection by keyboard would make every panel a tab stop; the mouse selects.
    label->setFocusPolicy(Qt::NoFocus);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; "
                                        "selection-background-color: %2; }")
                             .arg(style.colour.name(QColor::HexArgb),
                                  ui::withAlpha(ui::palette::gold, 0.45).name(QColor::HexArgb)));
    label->setAccessibleName(text);
    return label;
}

// ---------------------------------------------------------------------------------------------
// TutorialPicture

TutorialPicture::TutorialPicture(QString picture, QWidget *parent)
    : QWidget(parent)
    , m_picture(std::move(picture))
{
    ui::registerDecoration<TutorialPicture>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The widget's size does not depend on the picture, so a new one needs a repaint but no new
// layout.
void TutorialPicture::setPicture(const QString &picture)
{
    if (picture == m_picture)
        return;
    m_picture = picture;
    update();
}

int TutorialPicture::heightForWidth(int width) const
{
    return qRound(width / 1.5);
}

QSize TutorialPicture::sizeHint() const
{
    return {288, heightForWidth(288)};
}

void TutorialPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The 3:2 box, centred in what the widget was given.
    QSizeF box(width(), width() / 1.5);
    // When the widget is flatter than 3:2, the height decides instead: a widget of 300 x 150 would
    // need a box 200 high, so the box becomes 225 x 150 and starts at x = 37.5.
    if (box.height() > height())
        box = QSizeF(height() * 1.5, height());
    const QRectF target(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    const QPixmap picture = ui::images().pixmap(m_picture);
    if (picture.isNull()) {
        QPainterPath shape;
        shape.addRoundedRect(target, 6, 6);
        painter.fillPath(shape, ui::palette::placeholder);
        return;
    }
    ui::drawContain(painter, target, picture);
}

// ---------------------------------------------------------------------------------------------
// RulePanel

class RulePanel::Inner final : public QWidget
{
public:
    Inner(RulePanel *panel)
        : m_panel(panel)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Must give the height that resizeEvent needs for the same width. At 700 the text is measured
    // at 388 and the result is the taller of it and the picture's 192; at 600 it is 400 + 16 + the
    // text's height.
    int heightForWidth(int width) const override
    {
        QLabel *text = m_panel->m_text;
        TutorialPicture *picture = m_panel->m_picture;
        if (!picture)
            return text->heightForWidth(width);
        if (picturesBeside(width)) {
            const int textWidth = width - besidePictureWidth - besideGap;
            return std::max(picture->heightForWidth(besidePictureWidth),
                            text->heightForWidth(textWidth));
        }
        return picture->heightForWidth(width) + aboveGap + text->heightForWidth(width);
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    // Inner has no layout object, so the children get their places here. A panel without a picture
    // gives the text the whole area and leaves m_beside false.
    void resizeEvent(QResizeEvent *) override
    {
        QLabel *text = m_panel->m_text;
        TutorialPicture *picture = m_panel->m_picture;
        const int w = width();
        if (!picture) {
            text->setGeometry(0, 0, w, height());
            return;
        }
        m_panel->m_beside = picturesBeside(w);
        if (m_panel->m_beside) {
            const int textWidth = w - besidePictureWidth - besideGap;
            const int pictureHeight = picture->heightForWidth(besidePictureWidth);
            // Picture and text are centred on their own, so the shorter one sits at the middle of
            // the taller.
            picture->setGeometry(0, (height() - pictureHeight) / 2, besidePictureWidth,
                                 pictureHeight);
            const int textHeight = text->heightForWidth(textWidth);
            text->setGeometry(besidePictureWidth + besideGap, (height() - textHeight) / 2,
                              textWidth, textHeight);
        } else {
            const int pictureHeight = picture->heightForWidth(w);
            picture->setGeometry(0, 0, w, pictureHeight);
            // The text takes what is left under the picture, held at 0 so that a widget lower than
            // the picture never yields a negative height.
            text->setGeometry(0, pictureHeight + aboveGap, w,
                              std::max(0, height() - pictureHeight - aboveGap));
        }
    }

private:
    RulePanel *m_panel;
};

RulePanel::RulePanel(const QString &text, QString picture, QWidget *parent)
    : QWidget(parent)
{
    // Inner gets the panel before m_text and m_picture exist and reads them when it is measured or
    // resized. m_text must be set before that happens, as Inner uses it without a null check; a
    // null m_picture means a panel of text alone.
    m_inner = new Inner(this);
    m_text = selectableText(text, ui::bodyStyle(17, 400, 1.4), Qt::AlignLeft | Qt::AlignVCenter,
                            m_inner);
    if (!picture.isEmpty())
        m_picture = new TutorialPicture(std::move(picture), m_inner);
    m_frame = new ui::Frame(m_inner, ui::dialogFrame(false), this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The frame options must be the ones m_frame was built with, otherwise the spacing taken off the
// width and added to the height would not match what the frame really uses.
int RulePanel::heightForWidth(int width) const
{
    const QMargins spacing = ui::frameSpacing(ui::dialogFrame(false));
    return m_inner->heightForWidth(width - spacing.left() - spacing.right()) + spacing.top()
           + spacing.bottom();
}

QSize RulePanel::sizeHint() const
{
    return {440, heightForWidth(440)};
}

void RulePanel::resizeEvent(QResizeEvent *)
{
    m_frame->setGeometry(rect());
}

// ---------------------------------------------------------------------------------------------
// TutorialRules

TutorialRules::TutorialRules(const std::shared_ptr<GameController> &controller, bool showWarning,
                             bool withImages, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tutorial-rules"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without a controller the keys themselves are shown. The reference capture is good because
    // the lambda does not outlive the constructor.
    const auto t = [&controller](const QString &key) {
        return controller ? controller->t(key) : key;
    };
    const auto add = [&](const QString &key, QString picture) {
        auto *panel = new RulePanel(t(key), std::move(picture), this);
        panel->setObjectName(QStringLiteral("rule-") + key);
        m_panels.append(panel);
        layout->addWidget(panel);
        layout->addSpacing(panelGap);
    };
    if (showWarning)
        add(QStringLiteral("tutorial_home_warning"), QString());
    for (const QString &key : ruleKeys())
        add(key, withImages ? rulePicture(key) : QString());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The layout adds up the panels' heights at this width and the gap of 10 after each.
int TutorialRules::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QSize TutorialRules::sizeHint() const
{
    return {440, heightForWidth(440)};
}

} // namespace screens
