#pragma once

#include "app/kit/widgets.h"
#include "service-client/json.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class GameController;
class QLabel;
class QPushButton;
class QScrollArea;

namespace ui {
class Portrait;
}

namespace screens {

using Json = keld_client::Json;

class StoryArtwork;

// The modal reader of one scene: the illustration, the speaker, the line's text, continue, skip
// (or back to the chapters when rereading) and the counter. Continue past the last line marks
// the scene read ("art_scene_read.<scene>"), closes the dialog and notifies the controller so
// every screen shows the newly unlocked pictures. Skip closes at once and records nothing.
class SceneReader final : public QWidget
{
    Q_OBJECT

public:
    SceneReader(std::shared_ptr<GameController> controller, QString sceneId, QStringList lineIds,
                bool rereading, QWidget *parent = nullptr);

    int index() const { return m_index; }
    QString sceneId() const { return m_sceneId; }
    QString counterText() const;
    // Continue: the next line (starting its voice), or on the last line the end of the scene.
    void continueReading();
    void skip();

    ui::OstleButton *continueButton() const { return m_continue; }
    QPushButton *skipButton() const { return m_skip; }
    QScrollArea *scrollArea() const { return m_scroll; }
    StoryArtwork *artwork() const { return m_artwork; }
    QLabel *textLabel() const { return m_text; }
    QLabel *speakerLabel() const { return m_speakerName; }
    QWidget *speaker() const { return m_speaker; }
    ui::TextLabel *heading() const { return m_heading; }

    // Tall enough for the picture, the speaker and the longest line of the scene at a width, so
    // the dialog keeps its size from line to line and scrolls only in a short window.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // The reader is done: read to the end or skipped.
    void finished();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showLine();
    void fitArtwork();
    // The illustration's width for a width of the scrolling area.
    int artworkWidth(int areaWidth) const;

    std::weak_ptr<GameController> m_controller;
    QString m_sceneId;
    QStringList m_lineIds;
    bool m_rereading;
    int m_index = 0;
    bool m_finishing = false;

    ui::TextLabel *m_heading = nullptr;
    QScrollArea *m_scroll = nullptr;
    StoryArtwork *m_artwork = nullptr;
    QWidget *m_speaker = nullptr;
    ui::Portrait *m_portrait = nullptr;
    QLabel *m_speakerName = nullptr;
    QLabel *m_text = nullptr;
    ui::OstleButton *m_continue = nullptr;
    QPushButton *m_skip = nullptr;
    QLabel *m_counter = nullptr;
};

// Shows a scene in the reader and completes when the reader has closed. A missing scene or one
// without lines opens nothing and starts no voice. The first line's voice starts before the
// dialog opens; the voice is stopped after it closes, however it closed.
QCoro::Task<> showScene(QPointer<QWidget> context, std::shared_ptr<GameController> controller,
                        std::optional<QString> sceneId, bool rereading = false);

// The scenes of the ending in the order they play: the common ending, then every variant whose
// profile flag holds its value, in list order.
QStringList endingScenes(const Json &narrative, const Json &flags);
// Plays the ending: the common scene, then each matching variant, one after another, while the
// context is still shown.
QCoro::Task<> showEnding(QPointer<QWidget> context, std::shared_ptr<GameController> controller);

} // namespace screens
