/*
 * Maps a push button's operation onto the tuner call it starts. Only the seeks give text, the
 * frequency the chip stopped at; every other case, including those each window binds itself, gives
 * none.
 */
#include "window/window_operations.h"

#include "tuner/box_number.h"

std::optional<std::string> runButton(Operation operation, Tuner &tuner, const std::string &box)
{
    switch (operation) {
    case Operation::FmPowerUp:
        tuner.FM_Power_Up();
        break;
    case Operation::AmPowerUp:
        tuner.AM_Power_Up();
        break;
    case Operation::FmTune:
        tuner.FM_Tune_Freq(readBoxNumber(box));
        break;
    case Operation::AmTune:
        tuner.AM_Tune_Freq(readBoxNumber(box));
        break;
    case Operation::FmSeek:
        return std::to_string(tuner.seekUp(Tuner::FM));
    case Operation::AmSeek:
        return std::to_string(tuner.seekUp(Tuner::AM));
    case Operation::None:
    case Operation::SetVolume:
    case Operation::OpenPort:
        break;
    }
    return std::nullopt;
}
