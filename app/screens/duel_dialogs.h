#pragma once

#include "app/kit/dialogs.h"
#include "app/kit/widgets.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class GameController;
class QScrollArea;
class QVBoxLayout;

// The framed dialogs of the duel: the shared dialog body, the in-duel menu and the rules.
namespace screens {

// ---------------------------------------------------------------------------------------------
// Pieces every teaching dialog uses

// A thin gold line across the middle fraction of its width, fading at both ends; a fixed height
// with the line at its middle. Hidden from accessibility.
class GoldDivider final : public QWidget
{
    Q_OBJECT

public:
    explicit GoldDivider(qreal height = 16, qreal fraction = 1, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_fraction;
};

// A fixed vertical gap of a column.
QWidget *dialogGap(int height, QWidget *parent = nullptr);

// Header, body and footer in one column. Pinned, the header stays at the top and the footer at
// the bottom while the body scrolls in the space between; otherwise the three scroll together.
// Its natural height (heightForWidth) is the three pieces' full heights; it may be given less.
class PinnedColumn final : public QWidget
{
    Q_OBJECT

public:
    // Any piece may be null. The column takes ownership of them.
    PinnedColumn(QWidget *header, QWidget *body, QList<QWidget *> footer,
                 QWidget *parent = nullptr);

    void setPinned(bool pinned);
    bool pinned() const { return m_pinned; }
    // Scrolls the column and the body back to their tops.
    void scrollToTop();
    // The scroll area of the whole column and the one of the body (the latter scrolls only
    // while pinned).
    QScrollArea *outerScroll() const { return m_outer; }
    QScrollArea *bodyScroll() const { return m_bodyScroll; }
    QWidget *footer() const { return m_footer; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Column;
    struct Heights
    {
        int header = 0;
        int body = 0;
        int footer = 0;
    };
    Heights heights(int width) const;
    void place();

    QWidget *m_header = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_footer = nullptr;
    QScrollArea *m_outer = nullptr;
    Column *m_column = nullptr;
    QScrollArea *m_bodyScroll = nullptr;
    bool m_pinned = false;
    bool m_placing = false;
};

// ---------------------------------------------------------------------------------------------
// The duel dialog

// Whether a duel dialog keeps its actions in view below a scrolling body: only with a scroll
// body, at least 390 high inside the frame, and text scaled to at most 26 of 22.
bool pinsActions(bool hasScrollBody, qreal innerHeight, qreal textScale);

inline constexpr int duelDialogMaxWidth = 338;
inline constexpr int duelDialogSideInset = 24;
inline constexpr int duelDialogVerticalInset = 12;

// The framed body of a duel dialog: the title (a heading) over a gold divider, then the scroll
// body and the children, pinned or scrolling as pinsActions decides for the space it is given;
// a rounded dialog frame at most 338 wide. Shown with showDuelDialog.
class DuelDialog final : public QWidget
{
    Q_OBJECT

public:
    DuelDialog(const QString &title, QList<QWidget *> children, QWidget *scrollBody = nullptr,
               QWidget *parent = nullptr);

    ui::TextLabel *title() const { return m_title; }
    QWidget *scrollBody() const { return m_scrollBody; }
    PinnedColumn *column() const { return m_column; }
    bool pinned() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The height the frame's inside could take in the window it is shown in.
    int availableInnerHeight() const;

    ui::TextLabel *m_title = nullptr;
    QWidget *m_scrollBody = nullptr;
    PinnedColumn *m_column = nullptr;
    ui::Frame *m_frame = nullptr;
};

// Builds a duel dialog's body; the caller shows it (showDuelDialog), where a tap outside closes it.
DuelDialog *duelDialog(const QString &title, QList<QWidget *> children,
                       QWidget *scrollBody = nullptr);
// How a duel dialog is laid over the window: 24 in from its sides, 12 from top and bottom.
ui::DialogOptions duelDialogOptions();
// Shows dialog over context's window as a new top layer (owning it); returns the layer.
ui::DialogLayer *showDuelDialog(QWidget *context, DuelDialog *dialog);

// The rules in a duel dialog titled t("tutorial"): the rule panels (with the warning, without
// pictures) as the scroll body, then "continue" (closes) and "home" (closes, then goes home).
// Completes when the dialog has closed; at once when context is gone.
QCoro::Task<> showBattleRulesDialog(QPointer<QWidget> context,
                                    std::shared_ptr<GameController> controller);

// The in-duel menu titled t("menu"): resume (closes), rules (closes, then opens the rules
// dialog), settings (closes, then goes to "settings"), the leaving warning, and home (closes,
// then goes home). Completes when the menu has closed; at once when context is gone.
QCoro::Task<> showDuelMenu(QPointer<QWidget> context, std::shared_ptr<GameController> controller);

} // namespace screens
