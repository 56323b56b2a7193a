#pragma once

#include "app/kit/widgets.h"
#include "app/screens/decision.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class GameController;
class QScrollArea;
class QVBoxLayout;

namespace screens {

class ChapterDetail;
class StoryArtwork;

// ---------------------------------------------------------------------------------------------
// Chapters and locks: pure functions of the campaign and the progress

// The chapter the campaign waits at: the first not completed, or completed with its decision
// still open; when all are done the first chapter (1 for an empty campaign).
int nextChapterIn(const Json &campaign, const QSet<int> &completed, const Json &profile);
int nextChapter(const GameController &controller);

enum class ChapterState { Completed, Available, Locked };
ChapterState chapterState(int chapter, const QSet<int> &completed, int next);

// The catalogue's campaign list (empty when missing) and one chapter's entry (null when absent).
Json campaignList(const GameController &controller);
const Json *campaignEntry(const Json &campaign, int chapter);
// The chapter number of an entry, 0 when it has none.
int chapterNumber(const Json &entry);

// The first line of a chapter's intro scene; empty without one.
QString stagePreview(const GameController &controller, const Json &chapter);
// The chapter's title: in Russian the narrative's when it has one, else the catalogue's.
QString chapterTitle(const GameController &controller, const Json &chapter);

// The story screen's size classes.
struct StoryLayout
{
    bool cramped = false;
    bool twoColumns = false;
    qreal titleSize = 35;
};
StoryLayout storyLayout(qreal bodyWidth, qreal bodyHeight, qreal textScale, qreal screenWidth,
                        qreal screenHeight);

// ---------------------------------------------------------------------------------------------
// Views

// One chapter in the list: its plate, "Chapter n" and the state's icon and badge.
class ChapterTile final : public QAbstractButton
{
    Q_OBJECT

public:
    ChapterTile(int chapter, QWidget *parent = nullptr);
    int chapter() const { return m_chapter; }
    // selectedText (the word "selected" in the player's language) describes the chosen tile to
    // assistive technology.
    void setLook(const QString &title, const QString &badge, ChapterState state, bool selected,
                 const QString &selectedText);
    ChapterState state() const { return m_state; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_chapter;
    QString m_title;
    QString m_badge;
    ChapterState m_state = ChapterState::Locked;
    bool m_selected = false;
    QString m_selectedText;
};

// The campaign: the chapter tiles, the selected chapter's detail and the button that begins,
// replays or resumes its duel, and the prologue. Built once and refreshed on every controller
// notification; it follows the next chapter until the player picks one.
class StoryScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit StoryScreen(std::shared_ptr<GameController> controller, QWidget *parent = nullptr);

    void refresh();
    int selectedChapter() const;
    ChapterTile *tile(int chapter) const;
    ui::OstleButton *primaryButton() const { return m_primary; }
    ui::OstleButton *prologueButton() const { return m_prologue; }
    QWidget *detail() const { return m_detail; }
    const StoryLayout &layoutClass() const { return m_layout; }
    // Whether a begin-chapter sequence is running (a second press starts nothing).
    bool beginning() const { return m_beginning; }

    // The steps of the screen, reachable for tests.
    void tapTile(int chapter);
    void showChapterLock(int next);
    void explainChapter(const QString &reasonKey);
    void beginChapter();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString t(const QString &key, const i18n::Params &params = {}) const;
    void arrange();
    void rebuildTiles(const Json &campaign);
    // Sets the detail to the chapter (none leaves it as it is, hidden by the caller).
    void showDetail(const Json *chapter, int next);
    QCoro::Task<> beginSequence(Json chapter, int next);

    std::weak_ptr<GameController> m_controller;
    std::optional<int> m_selected;
    StoryLayout m_layout;
    bool m_arranged = false;
    bool m_beginning = false;

    ui::PageShell *m_shell = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    QWidget *m_arrangement = nullptr;
    QWidget *m_detail = nullptr; // holds the detail panel
    ChapterDetail *m_chapterDetail = nullptr;
    QWidget *m_tiles = nullptr; // the column of tiles
    QList<ChapterTile *> m_tileList;
    ui::OstleButton *m_primary = nullptr;
    ui::OstleButton *m_prologue = nullptr;
    ui::TextLabel *m_note = nullptr;
    QPointer<QWidget> m_lockDialog;
};

} // namespace screens
