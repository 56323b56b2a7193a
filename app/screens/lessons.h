#pragma once

#include "app/kit/dialogs.h"
#include "app/kit/widgets.h"

#include <QCoroTask>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class GameController;

namespace screens {

class PinnedColumn;
class TutorialPicture;

// One page of the first-story lessons: its lesson name (the text is t("lesson." + name)) and its
// picture's name under the teaching pictures.
struct LessonPage
{
    QString lesson;
    QString picture;
};
// The six pages, in order.
const QList<LessonPage> &lessonPages();

// The lesson dialog: a scrolling column of the page (logo, title, text, picture) over a row of
// skip and next. It starts at page 0; next moves on up to the last page, where it closes the
// dialog, as skip does. Only its own buttons close it: back and a tap outside are refused.
class LessonDialog final : public QWidget
{
    Q_OBJECT

public:
    explicit LessonDialog(std::shared_ptr<GameController> controller, QWidget *parent = nullptr);

    int page() const { return m_page; }
    // Shows page index (0 to 5), with the column back at its top.
    void showPage(int index);
    ui::OstleButton *nextButton() const { return m_next; }
    QAbstractButton *skipButton() const { return m_skip; }
    PinnedColumn *column() const { return m_column; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // Skip, or next on the last page.
    void finished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void placeInLayer();

    std::weak_ptr<GameController> m_controller;
    int m_page = 0;
    ui::Frame *m_frame = nullptr;
    PinnedColumn *m_column = nullptr;
    QWidget *m_heading = nullptr;
    QLabel *m_text = nullptr;
    TutorialPicture *m_picture = nullptr;
    QWidget *m_recap = nullptr;
    ui::OstleButton *m_next = nullptr;
    QAbstractButton *m_skip = nullptr;
};

// How the lesson dialog lies over the window: 9 in from its sides, 8 from top and bottom, at most
// 640 wide, refusing back and a tap outside.
ui::DialogOptions lessonDialogOptions();

// Shows the lessons once: at once when the controller's rulesSeen() already holds; otherwise opens
// the lesson dialog at page 0, waits until it closes (by skip or after the last page), then sets
// rules seen. A store that cannot write keeps the value for this run and the caller goes on.
QCoro::Task<> showFirstStoryRules(QPointer<QWidget> context,
                                  std::shared_ptr<GameController> controller);

} // namespace screens
