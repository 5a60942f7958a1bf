#include "platform/window/TerminationSignalHandler.h"

#include <glib-unix.h>
#include <glib.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "support/debug/Assertion.h"

namespace windows::window {

namespace {

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void TerminationSignalHandler::holdUntilHandled() {
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

struct TerminationSignalHandler::Sources {
    sigset_t previousMask;
    struct Watch {
        TerminationSignalHandler* handler;
        int signalNumber;
    };
    GSource* sources[2] = {nullptr, nullptr};
    Watch watches[2];

    static gboolean onSignal(gpointer data) {
        const auto* watch = static_cast<Watch*>(data);
        watch->handler->requestClose(watch->signalNumber);
        return G_SOURCE_CONTINUE;
    }
};

TerminationSignalHandler::TerminationSignalHandler(MessageLoop& loop, WindowHandle mainWindow)
    : _loop(loop), _mainWindow(mainWindow), _sources(std::make_unique<Sources>()) {
    const int signals[2] = {SIGTERM, SIGINT};
    GMainContext* context = g_main_context_ref_thread_default();
    for (int i = 0; i < 2; ++i) {
        _sources->watches[i] = {this, signals[i]};
        GSource* source = g_unix_signal_source_new(signals[i]);
        g_source_set_callback(source, Sources::onSignal, &_sources->watches[i], nullptr);
        g_source_attach(source, context);
        _sources->sources[i] = source;
    }
    g_main_context_unref(context);
    // Signals held since start-up arrive now, at GLib's handler; the loop acts on them once it runs.
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, &_sources->previousMask);
}

TerminationSignalHandler::~TerminationSignalHandler() {
    // Held again first when they were held before, so none arriving now is lost between the two steps.
    pthread_sigmask(SIG_SETMASK, &_sources->previousMask, nullptr);
    // GLib puts the default action back when the last watch of a signal goes.
    for (GSource* source : _sources->sources) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

bool TerminationSignalHandler::requestClose(int signalNumber) {
    if (!_loop.isWindow(_mainWindow)) {
        return true;
    }
    const LRESULT agreed = _loop.deliver(_mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
    _loop.deliver(_mainWindow, WM_ENDSESSION, agreed != 0 ? 1 : 0, ENDSESSION_CLOSEAPP);
    if (agreed == 0) {
        std::fprintf(stderr, "yarrowspamfilter: the main window refused to close on signal %d (%s).\n",
                     signalNumber, strsignal(signalNumber));
        return !_loop.isWindow(_mainWindow);
    }
    try {
        _loop.destroyWindow(_mainWindow);
    } catch (...) {
        // The signal's dispatch is C code: nothing above could catch it.
        DEBUG_ASSERT_DESCRIBED(false, "WM_DESTROY of the main window failed after a close request.");
    }
    return !_loop.isWindow(_mainWindow);
}

}  // namespace windows::window
