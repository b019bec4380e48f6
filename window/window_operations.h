#pragma once

#include "tuner/tuner.h"
#include "window/window_layout.h"

#include <optional>
#include <string>

// Runs a push button's operation on the tuner, for either window. `box` is
// the text of the control's box as it stands; gives the text the box shows
// afterwards when the operation changes it (a seek's frequency), none
// otherwise. The volume bar and the port buttons are bound by each window
// itself, to its scroll bar's value and its port selection.
std::optional<std::string> runButton(Operation operation, Tuner &tuner, const std::string &box);
