#pragma once

// Ctrl+C and SIGTERM as a request to stop: a long command (a scan, a watch,
// an RDS collection) ends in order at its next step, and the port is closed
// as the window closes it. Installed from the first line of main.
void requestStopOnSignals();
bool stopRequested();
