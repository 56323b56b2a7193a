#pragma once

#include "app/shell/hubs.h"

#include <memory>

class GameController;

namespace shell {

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

} // namespace shell
