#pragma once

#include "app/shell/hubs.h"

#include <memory>

class GameController;

namespace shell {

// The input hub until pads and remapping exist: the default keyboard bindings ("Arrow Left",
// "Arrow Right", "Arrow Up", "Arrow Down", "Enter", "Escape" for the six actions), no pads, no
// capture, no feedback.
class KeyboardControls final : public Controls
{
public:
    void setOnAction(std::function<void(QString)> onAction) override;
    void setOnNotice(std::function<void(QString)> onNotice) override;
    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> refreshConnections() override;
    void dispose() override;
    bool key(QKeyEvent *event) override;
    void observeKeyboard(QKeyEvent *event) override;
    void clearKeyboardEvidence() override;
    std::optional<QString> captureAction() const override { return std::nullopt; }
    void cancelCapture() override {}
    QCoro::Task<> vibration(bool strong) override;

private:
    std::function<void(QString)> m_onAction;
    bool m_disposed = false;
};

// The audio hub until sound exists: plays nothing.
class SilentAudio final : public GameAudio
{
public:
    QCoro::Task<> unlock() override;
    QCoro::Task<> sync() override;
    void observe() override {}
    QCoro::Task<> cue(QString name, std::optional<QString> id = {}) override;
    QCoro::Task<> line(QString lineId) override;
    void stopLine() override {}
    QCoro::Task<> pause() override;
    void dispose() override {}
};

// The toolkit's display label of a key event's logical key, as keyboard bindings name keys
// ("Arrow Left", "Enter", "Escape", a letter upper-cased); empty for a key without one.
QString keyLabel(const QKeyEvent &event);

} // namespace shell
