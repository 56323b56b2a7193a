#pragma once

#include "app/kit/widgets.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GameController;

// The chrome of the support pages (queue, lobbies, ratings, account, settings and the like): their
// page with its header, buttons, section headings, rules and panels.
namespace ui {

// The text style of the support pages' chrome: the display face, bold, light text unless a
// colour is given, line height 1.06.
TextStyle supportType(qreal size, const QColor &color = palette::lightText, bool italic = false);

// ---------------------------------------------------------------------------------------------
// Pure layout rules

// The page header: whether the logo shows and whether the header is the stacked one.
struct SupportHeaderLook
{
    bool logo = false;
    bool stacked = false;
};
SupportHeaderLook supportHeaderLook(bool caveArt, bool stackedHeader, qreal pageHeight);

// The cave picture for a page of this size: the portrait one when taller than wide.
QString supportCavePicture(QSizeF page);

// ---------------------------------------------------------------------------------------------
// Components

struct SupportButtonOptions
{
    QString icon;
    bool iconOnly = false;
    bool accent = false;
    bool chevronRow = false;
    bool expand = false;
    qreal fontSize = 20;
    qreal height = 44;
    bool selected = false;
    bool framed = false;
    std::optional<QColor> color;
};

// The button of the support pages: an optional gold icon, the label and an optional chevron, on
// the secondary button art (framed) or a bevelled slate plate with a gold rim. Without an action
// it is disabled. An icon-only plate shows its label as a tooltip.
class SupportButton final : public QAbstractButton
{
    Q_OBJECT

public:
    SupportButton(QString label, std::function<void()> onPressed, SupportButtonOptions options = {},
                  QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    // none disables the button
    void setOnPressed(std::function<void()> onPressed);
    const SupportButtonOptions &options() const { return m_options; }
    // Another icon in place (an expand mark that turns).
    void setIconName(const QString &icon);
    bool isSelected() const { return m_options.selected; }
    void setSelected(bool selected);
    // The accent plate (violet under a brighter rim) or the plain one.
    void setAccent(bool accent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyLabel();
    qreal sidePadding() const;
    QSizeF contentSize() const;

    QString m_label;
    std::function<void()> m_onPressed;
    SupportButtonOptions m_options;
};

// A horizontal gold divider, 1 high.
class SupportRule final : public QWidget
{
    Q_OBJECT

public:
    explicit SupportRule(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A section heading: the text (a heading for accessibility, at most three quarters of the row),
// a gap and a rule filling the rest of the row.
class SupportHeading final : public QWidget
{
    Q_OBJECT

public:
    explicit SupportHeading(QString text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    TextLabel *label() const { return m_label; }
    SupportRule *rule() const { return m_rule; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    TextLabel *m_label;
    SupportRule *m_rule;
};

// A support page's panel: the kit's frame with the slab look (a bevelled slate slab inset a
// little from the edges, the thin gold frame over the whole panel), the child inset by the
// padding. The panel is the child's size plus the padding.
class SupportPanel final : public Frame
{
    Q_OBJECT

public:
    static inline const QColor defaultTint = palette::panelTint;
    explicit SupportPanel(QWidget *child, QMargins padding = {16, 16, 16, 16},
                          QColor tint = defaultTint, QWidget *parent = nullptr);
};

struct SupportScreenOptions
{
    // Runs on back; none goes home.
    std::function<void()> onBack;
    qreal maxWidth = 560;
    bool caveArt = false;
    bool stackedHeader = false;
    qreal logoHeight = 64;
    qreal titleSize = 29;
    qreal titleMaxWidth = 330;
    qreal backHeight = 44;
};

// The page of the support screens: slate (and the cave picture) under a radial shade, then a
// centred column of at most maxWidth holding the header (logo, back button, parchment title)
// and the child filling the rest.
class SupportScreen final : public QWidget
{
    Q_OBJECT

public:
    SupportScreen(std::shared_ptr<GameController> controller, QString title, QWidget *child,
                  SupportScreenOptions options = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // Texts of the controller's language again (the back button's).
    void refresh();
    SupportHeaderLook headerLook() const;
    QString cavePicture() const;
    QWidget *child() const { return m_child; }
    SupportButton *backButton() const { return m_back; }
    ParchmentTitle *title() const { return m_title; }
    GameLogo *logo() const { return m_logo; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    std::weak_ptr<GameController> m_controller;
    SupportScreenOptions m_options;
    QPointer<QWidget> m_child;
    SupportButton *m_back = nullptr;
    ParchmentTitle *m_title = nullptr;
    GameLogo *m_logo = nullptr;
};

} // namespace ui
