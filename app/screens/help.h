#pragma once

#include "app/kit/widgets.h"

#include <QWidget>

#include <memory>

class GameController;
class QScrollArea;

namespace screens {

class TutorialRules;

// The page title's size in a window of that width: 51 from 900 wide, else 33.
qreal helpTitleSize(qreal windowWidth);

// The help page (screen key "help"): the rules with their pictures in one scrolling list under
// the page title, and a way home at the end and in the header.
class HelpScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit HelpScreen(std::shared_ptr<GameController> controller, QWidget *parent = nullptr);

    QScrollArea *scroll() const { return m_scroll; }
    TutorialRules *rules() const { return m_rules; }
    ui::PageShell *shell() const { return m_shell; }
    qreal titleSize() const { return m_shell->titleSize(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void goHome();

    std::weak_ptr<GameController> m_controller;
    ui::PageShell *m_shell = nullptr;
    QScrollArea *m_scroll = nullptr;
    TutorialRules *m_rules = nullptr;
};

} // namespace screens
