#pragma once

#include <cstddef>

// What both systems' handlers note, in the one place the rest asks.

// Notes a request by its signal number (on Windows, the signal the console
// event stands for); async-signal-safe. The first request's number is kept.
void noteStop(int signal);

// The first request's signal number; 0 for none.
int stopSignal();

// The system's side of the stop-aware streams (stop_aware_streams.h): a read
// or write of the descriptor that waits for it together with the stop
// request. The byte count (0 at the input's end), or -1 with errno set, to
// ECANCELED when a stop came before the descriptor was ready.
long readUnlessStopped(int descriptor, char *bytes, std::size_t size);
long writeUnlessStopped(int descriptor, const char *bytes, std::size_t size);
