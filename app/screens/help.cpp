/*
 * Builds the help page as one scrolling list of logo, heading, intro, rules and a return button,
 * wrapped in a page shell that carries the title. The constructor creates everything once, and
 * later resizes change just the title size and the shell's geometry. The return button and the
 * shell's header callback both end in goHome, which reaches the controller through a weak pointer.
 */
#include "app/screens/help.h"

#include "app/core/controller.h"
#include "app/kit/bindings.h"
#include "app/kit/scroll_bar.h"
#include "app/screens/duel_dialogs.h"
#include "app/screens/rules.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace screens {

qreal helpTitleSize(qreal windowWidth)
{
    return windowWidth >= 900 ? 51 : 33;
}

HelpScreen::HelpScreen(std::shared_ptr<GameController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("help-screen"));
    // Borrows the constructor's parameter by reference, so it must stay local; the button
    // callbacks below outlive the constructor and capture this instead.
    const auto t = [&controller](const char *key) { return controller->t(QLatin1String(key)); };

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("help-list"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(0);
    column->addWidget(new ui::GameLogo(71, list), 0, Qt::AlignHCenter);
    column->addWidget(new ui::ParchmentTitle(t("lesson_choose_heading"), 34, false, list));
    column->addWidget(dialogGap(7, list));
    auto *intro =
        new ui::TextLabel(t("lesson.choose"), ui::displayStyle(23, 600), Qt::AlignCenter, list);
    intro->setObjectName(QStringLiteral("help-intro"));
    column->addWidget(intro);
    column->addWidget(dialogGap(9, list));
    m_rules = new TutorialRules(controller, false, true, list);
    column->addWidget(m_rules);
    column->addWidget(dialogGap(14, list));
    ui::ButtonOptions options;
    options.primary = true;
    auto *back = new ui::OstleButton(
        t("return"), [this] { goHome(); }, options, list);
    back->setObjectName(QStringLiteral("help-return"));
    column->addWidget(back, 0, Qt::AlignHCenter);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("help-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list shows the page's background and scrolls with the game's scroll bar.
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->setVerticalScrollBar(new ui::ScrollBar);
    m_scroll->setWidget(list);
    // The header is made once; its title takes the size of the window's class as it changes.
    ui::PageShellOptions shellOptions;
    // The widget has not been laid out in its window yet, so this size is provisional; resizeEvent
    // replaces it using the window's width.
    shellOptions.titleSize = helpTitleSize(width());
    shellOptions.maxWidth = 1120;
    m_shell = new ui::PageShell(
        ui::lookupOf(controller), [this] { goHome(); }, t("tutorial"), m_scroll, shellOptions,
        this);
}

void HelpScreen::goHome()
{
    // Does nothing once the controller is gone or disposed, so a late click is harmless.
    if (const auto game = m_controller.lock(); game && !game->disposed())
        game->go(QStringLiteral("home"));
}

void HelpScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The size class follows the whole window, not this widget. No layout manages the shell, so
    // its geometry has to be set here too.
    m_shell->setTitleSize(helpTitleSize(window()->width()));
    m_shell->setGeometry(rect());
}

} // namespace screens
