/*
 * Leads a player through a fixed list of lesson pages in a dialog and then notes with the
 * controller that the rules were seen. showFirstStoryRules is the way in: it pushes a LessonDialog
 * on the window's dialog layer and waits for that layer to close. The constructor makes the
 * widgets once, and showPage refills them from lessonPages() for the page held in m_page. The
 * dialog sets its own geometry within its parent, so heightForWidth, resizeEvent and placeInLayer
 * must reckon with the same insets and frame options.
 */
#include "app/screens/lessons.h"

#include "app/core/controller.h"
#include "app/screens/duel_dialogs.h"
#include "app/screens/rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace screens {

namespace {

// The layer gets the 8 as its margin, and the dialog keeps the remaining 9 - 8 = 1 free at its own
// left and right edges. The side inset must not fall below the vertical one, or that rest turns
// negative and the frame grows wider than the dialog.
constexpr int lessonSideInset = 9;
constexpr int lessonVerticalInset = 8;
constexpr int lessonMaxWidth = 640;

// Serves both to build the frame and to work out its height in heightForWidth; with different
// options in the two places the reckoned height would not fit the padding.
ui::FrameOptions lessonFrame()
{
    ui::FrameOptions options = ui::dialogFrame(true);
    options.padding = QMargins(14, 14, 14, 14);
    return options;
}

} // namespace

// Built on the first call and kept until the program ends, so the references handed out stay
// valid. The order is the reading order, and the size decides where next stops and which page
// counts as the last.
const QList<LessonPage> &lessonPages()
{
    static const QList<LessonPage> pages{
        {QStringLiteral("choose"), QStringLiteral("tutorial_drag_v1")},
        {QStringLiteral("types"), QStringLiteral("tutorial_types")},
        {QStringLiteral("creatures"), QStringLiteral("tutorial_full")},
        {QStringLiteral("healing"), QStringLiteral("tutorial_death")},
        {QStringLiteral("exhaustion"), QStringLiteral("tutorial_exhaustion")},
        {QStringLiteral("timer"), QStringLiteral("tutorial_timer")},
    };
    return pages;
}

ui::DialogOptions lessonDialogOptions()
{
    ui::DialogOptions options;
    options.refusesBack = true;
    options.barrierDismisses = false;
    // The layer keeps one margin on every side; the dialog keeps the rest of the side inset.
    options.margin = lessonVerticalInset;
    // The frame is at most 640 wide and the dialog needs its 1 on each side as well: 640 + 2 * (9
    // - 8) = 642.
    options.maxWidth = lessonMaxWidth + 2 * (lessonSideInset - lessonVerticalInset);
    return options;
}

LessonDialog::LessonDialog(std::shared_ptr<GameController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("lesson-dialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a controller the key itself is shown, so the dialog can still be built.
    const auto t = [&controller](const char *key) {
        return controller ? controller->t(QLatin1String(key)) : QString::fromLatin1(key);
    };

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::GameLogo(53, body), 0, Qt::AlignHCenter);
    column->addWidget(new ui::ParchmentTitle(t("tutorial"), 29, true, body));
    column->addWidget(dialogGap(8, body));
    auto *heading = new ui::TextLabel(t("lesson_choose_heading"), ui::displayStyle(35, 700, 1.04),
                                      Qt::AlignCenter, body);
    heading->setObjectName(QStringLiteral("lesson-heading"));
    heading->setHeading(true);
    m_heading = heading;
    column->addWidget(m_heading);
    m_text = selectableText(QString(), ui::displayStyle(23, 600, 1.05), Qt::AlignCenter, body);
    m_text->setObjectName(QStringLiteral("lesson-text"));
    column->addWidget(m_text);
    column->addWidget(new GoldDivider(18, 0.7, body));
    m_picture = new TutorialPicture(QString(), body);
    m_picture->setObjectName(QStringLiteral("lesson-picture"));
    column->addWidget(m_picture);
    // The divider and the recap text share one widget, so showPage hides both together and no
    // stray line stays on the later pages.
    m_recap = new QWidget(body);
    auto *recap = new QVBoxLayout(m_recap);
    recap->setContentsMargins(0, 0, 0, 0);
    recap->setSpacing(0);
    recap->addWidget(new GoldDivider(18, 0.7, m_recap));
    auto *recapText = selectableText(t("lesson_round_recap"), ui::displayStyle(18, 600, 1.08),
                                     Qt::AlignCenter, m_recap);
    recapText->setObjectName(QStringLiteral("lesson-recap"));
    recap->addWidget(recapText);
    column->addWidget(m_recap);

    auto *row = new QWidget;
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    // Next is made first, so it comes first in the focus order: the dialog opens with it
    // focused and confirm reads on.
    ui::ButtonOptions nextOptions;
    nextOptions.primary = true;
    nextOptions.compact = true;
    nextOptions.expand = true;
    // With six pages, page 4 moves on since 4 + 1 < 6, while page 5 sends finished. The dialog
    // does not close itself: whoever receives finished does that.
    m_next = new ui::OstleButton(
        t("next"),
        [this] {
            if (m_page + 1 < int(lessonPages().size()))
                showPage(m_page + 1);
            else
                Q_EMIT finished();
        },
        nextOptions, row);
    m_next->setObjectName(QStringLiteral("lesson-next"));
    auto *skip = new QPushButton(t("lesson_skip"), row);
    skip->setObjectName(QStringLiteral("lesson-skip"));
    skip->setFlat(true);
    skip->setMinimumSize(44, 44);
    skip->setFont(ui::styleFont(ui::displayStyle(20, 600)));
    skip->setCursor(Qt::PointingHandCursor);
    m_skip = skip;
    connect(skip, &QPushButton::clicked, this, &LessonDialog::finished);
    // The place in the row is set here, apart from the order of creation: skip comes first, and
    // next takes two parts of the stretch to its one.
    buttons->addWidget(skip, 1);
    buttons->addWidget(m_next, 2);

    m_column = new PinnedColumn(nullptr, body, {dialogGap(6), row});
    m_column->setPinned(true);
    m_frame = new ui::Frame(m_column, lessonFrame(), this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Must stay last, since showPage writes to the text, picture, heading, recap, next button and
    // column made above.
    showPage(0);
}

// An index out of range goes to the nearest page: -1 shows page 0 and 9 shows page 5. The
// controller is locked anew on each call, and once it is gone the text keys are shown in place of
// the texts.
void LessonDialog::showPage(int index)
{
    const QList<LessonPage> &pages = lessonPages();
    m_page = std::clamp(index, 0, int(pages.size()) - 1);
    const LessonPage &page = pages.at(m_page);
    const auto game = m_controller.lock();
    const auto t = [&game](const QString &key) { return game ? game->t(key) : key; };
    const QString text = t(QStringLiteral("lesson.") + page.lesson);
    m_text->setText(text);
    m_text->setAccessibleName(text);
    m_picture->setPicture(tutorialPicture(page.picture));
    m_heading->setVisible(m_page == 0);
    m_recap->setVisible(m_page == 0);
    const bool last = m_page + 1 == int(pages.size());
    m_next->setLabel(t(last ? QStringLiteral("lesson_continue") : QStringLiteral("next")));
    m_column->scrollToTop();
    // Pages differ in length, so the height is taken again after the new content is in. A dialog
    // that has no parent yet is left as it is.
    placeInLayer();
}

// At width 642 the frame gets 640, and the column gets that less the frame's left and right
// spacing. Only top and bottom spacing are added back, because resizeEvent gives the frame the
// full height.
int LessonDialog::heightForWidth(int width) const
{
    const int sideInset = lessonSideInset - lessonVerticalInset;
    const QMargins spacing = ui::frameSpacing(lessonFrame());
    const int inner = width - 2 * sideInset - spacing.left() - spacing.right();
    return m_column->heightForWidth(inner) + spacing.top() + spacing.bottom();
}

QSize LessonDialog::sizeHint() const
{
    const int width = lessonMaxWidth + 2 * (lessonSideInset - lessonVerticalInset);
    return {width, heightForWidth(width)};
}

void LessonDialog::resizeEvent(QResizeEvent *)
{
    const int sideInset = lessonSideInset - lessonVerticalInset;
    m_frame->setGeometry(sideInset, 0, std::max(0, width() - 2 * sideInset), height());
}

bool LessonDialog::event(QEvent *event)
{
    // A page of another length: take the height it needs (within the window) again.
    if (event->type() == QEvent::LayoutRequest)
        placeInLayer();
    return QWidget::event(event);
}

// Centres the dialog in the layer less its margin. In a layer 1000 wide the area is 984, so the
// dialog is 642 wide at x = 8 + 171 = 179; in one 400 wide it fills all 384 and the frame starts 9
// from the edge.
void LessonDialog::placeInLayer()
{
    QWidget *layer = parentWidget();
    if (!layer)
        return;
    const ui::DialogOptions options = lessonDialogOptions();
    const QRect area = layer->rect().marginsRemoved(
        QMargins(options.margin, options.margin, options.margin, options.margin));
    const int width = std::max(0, std::min(area.width(), options.maxWidth));
    // The inner max keeps the upper bound from going below 0, which std::clamp does not allow. A
    // page taller than the area is held to the area's height.
    const int height = std::clamp(heightForWidth(width), 0, std::max(0, area.height()));
    setGeometry(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2,
                width, height);
}

QCoro::Task<> showFirstStoryRules(QPointer<QWidget> context,
                                  std::shared_ptr<GameController> controller)
{
    if (!context || !controller || controller->disposed())
        co_return;
    if (controller->rulesSeen())
        co_return;
    auto *dialog = new LessonDialog(controller);
    ui::DialogLayer *layer = ui::DialogHost::of(context).push(dialog, lessonDialogOptions());
    // The layer can be gone before finished arrives, so the handler looks through a QPointer
    // rather than the bare pointer.
    const QPointer<ui::DialogLayer> shown = layer;
    QObject::connect(dialog, &LessonDialog::finished, layer, [shown] {
        if (shown)
            shown->close();
    });
    co_await ui::dialogResult(shown);
    // The controller can be disposed of during the wait, so it is asked again before anything is
    // recorded.
    if (controller->disposed())
        co_return;
    controller->setRulesSeen();
}

} // namespace screens
