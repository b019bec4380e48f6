#pragma once

// What both systems' handlers note, in the one place the rest asks.

// Notes a request by its signal number (on Windows, the signal the console
// event stands for); async-signal-safe. The first request's number is kept.
void noteStop(int signal);

// The first request's signal number; 0 for none.
int stopSignal();
