#pragma once

#include <functional>
#include <string>

// Hands `target` to the desktop's default handler (for a web address, the
// user's browser) through xdg-open. The program is started with an argument
// vector, never through a shell, and is not waited for; it is reaped in the
// background so no zombie stays behind. False, with the reason in *err,
// when xdg-open could not be started.
//
// xdg-open can start and still fail: no browser is set up, or the one set up
// will not start. When it exits with a status other than 0, or is killed,
// `onFailure` (if given) is called with the reason in plain words. It is
// called on the thread that reaps the program, possibly after the caller
// has moved on or gone: it must hold on to what it uses (by value or shared
// ownership) and hand the news to its own thread.
bool OpenUrl(const std::string& target, std::string* err = nullptr,
             std::function<void(const std::string& why)> onFailure = {});
