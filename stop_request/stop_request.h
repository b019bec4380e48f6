#pragma once

#include <string_view>

// A request to end the program in order, from whoever may ask it from outside:
// SIGINT (Ctrl+C), SIGTERM (the system or kill), SIGHUP (the terminal closed)
// and, in a console program, SIGPIPE (the reader of its output went away); on
// Windows Ctrl+C, Ctrl+Break and the closing of the console window.
//
// The request is only noted where it arrives; the program looks for it at its
// safe points (between transactions, never inside one), lets the chip out of
// reset, closes the port, writes its trace and ends. Handlers stay in place
// to the exit, so a second request during the trace's write is noted too and
// loses nothing.

// What the program writes to: a console program's output may go into a pipe
// that closes, which must end it in order, not kill it.
enum class StopProgramKind { Window, Console };

// Installs the handlers; from the first line of main, before anything touches
// a port or a file. On Windows the handler of console events, once it has
// noted the request, returns only once main has returned, so that the
// program's own end (the shut-down, the trace) runs before Windows ends it.
void installStopRequest(StopProgramKind kind);

// Whether a stop was requested since the start (or since forgetStopRequest).
bool stopRequested();

// How many requests arrived so far, a second one during the end among them.
int stopRequestCount();

// The exit status of a console program that a request ended: 128 and the
// signal's number, as a shell shows it (SIGHUP 129, SIGINT 130, SIGPIPE 141,
// SIGTERM 143). On Windows Ctrl+C and Ctrl+Break give 130, the console's
// closing 129. 0 without a request.
int stopStatus();

// What asked, for a message: "SIGTERM", "Ctrl+C", ...; empty without a request.
std::string_view stopReason();

// Whether the request was the reader of the output going away (SIGPIPE),
// which a console program ends on without a word, as cat and grep do: the
// pipe's reader left on purpose. Never on Windows.
bool stopByClosedOutput();

// For a program that answered a request and goes on, as the tests between cases.
void forgetStopRequest();

#ifdef _WIN32
struct HWND__;
// The window that a console event asks to close (a private message, see
// stopWindowMessage); null for none.
void closeWindowOnStop(HWND__ *window);
// The message posted to that window: close any message box, then the window.
inline constexpr unsigned stopWindowMessage = 0x8000 + 0x54; // WM_APP + 'T'
#else
// A descriptor that becomes readable at each request, for an event loop to
// watch; the caller reads it empty and asks stopRequested().
int stopRequestDescriptor();
#endif
