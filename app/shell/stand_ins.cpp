/*
 * Audio coroutines that finish at once and play nothing, so callers can await them like real ones.
 */
#include "app/shell/stand_ins.h"

namespace shell {

QCoro::Task<> SilentAudio::unlock()
{
    co_return;
}

QCoro::Task<> SilentAudio::sync()
{
    co_return;
}

QCoro::Task<> SilentAudio::cue(QString, std::optional<QString>)
{
    co_return;
}

QCoro::Task<> SilentAudio::line(QString)
{
    co_return;
}

QCoro::Task<> SilentAudio::pause()
{
    co_return;
}

} // namespace shell
