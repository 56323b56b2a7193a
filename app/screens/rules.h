#pragma once

#include "app/kit/widgets.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class GameController;

// The game's rules as panels of text and pictures, shared by the help page, the in-duel rules
// dialog and the lessons.
namespace screens {

// The rule panels' text keys, in order.
const QStringList &ruleKeys();
// The teaching picture of a name ("tutorial_types" ->
// "assets/images/tutorial/tutorial_types.webp").
QString tutorialPicture(const QString &name);
// The picture of a rule panel ("tutorial_intro" shows the drag picture).
QString rulePicture(const QString &ruleKey);
// Whether a rule panel of this inner width shows its picture beside the text (else above it).
bool picturesBeside(qreal innerWidth);

// Text the player can select, wrapped, in a style.
QLabel *selectableText(const QString &text, const ui::TextStyle &style,
                       Qt::Alignment alignment = Qt::AlignCenter, QWidget *parent = nullptr);

// A picture fitted whole inside a 3:2 box as wide as the widget. Hidden from accessibility; the
// placeholder colour shows while the picture is missing.
class TutorialPicture final : public QWidget
{
    Q_OBJECT

public:
    explicit TutorialPicture(QString picture, QWidget *parent = nullptr);
    void setPicture(const QString &picture);
    QString picture() const { return m_picture; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_picture;
};

// One rule panel: a square-cornered dialog frame holding the rule's text and, when asked, its
// picture beside the text (inner width 650 and more: 288 wide, a gap of 24) or above it (a gap
// of 16).
class RulePanel final : public QWidget
{
    Q_OBJECT

public:
    RulePanel(const QString &text, QString picture, QWidget *parent = nullptr);
    bool pictureBeside() const { return m_beside; }
    QLabel *text() const { return m_text; }
    TutorialPicture *picture() const { return m_picture; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Inner;
    ui::Frame *m_frame = nullptr;
    Inner *m_inner = nullptr;
    QLabel *m_text = nullptr;
    TutorialPicture *m_picture = nullptr;
    bool m_beside = false;
};

// The rule panels stretched to the width, each followed by a gap of 10: first the leaving warning
// when showWarning, then one panel per rule key, with their pictures when withImages.
class TutorialRules final : public QWidget
{
    Q_OBJECT

public:
    TutorialRules(const std::shared_ptr<GameController> &controller, bool showWarning,
                  bool withImages, QWidget *parent = nullptr);
    QList<RulePanel *> panels() const { return m_panels; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QList<RulePanel *> m_panels;
};

} // namespace screens
