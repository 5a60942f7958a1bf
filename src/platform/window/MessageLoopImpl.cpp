/*
 * Runs a Win32-style window message loop on the GLib main context that is the thread default when
 * the loop is built. Attached windows get numeric handles. sendMessage calls a window procedure at
 * once. postMessage and broadcastMessage add to a queue, and a custom GLib source drains that
 * queue one message per dispatch. Timers are GLib sources keyed by (handle, timer id); each
 * dispatch re-arms the timer and delivers WM_TIMER through deliver, which stops exceptions before
 * they reach GLib. Detaching a window drops its timers and queued messages. runUntil turns the
 * context until a predicate holds, with an optional deadline.
 */
#include "platform/window/MessageLoopImpl.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/Window.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace windows::window {
namespace {

// Win32's USER_TIMER_MINIMUM: shorter intervals would let one window's timer starve the loop.
constexpr unsigned kMinimumTimerInterval = 10;
// With 20 counter bits this is 0xFFFFF, so the counter part of a handle runs from 1 to 0xFFFFF.
constexpr std::uint32_t kHandleCounterMask = (1u << kWindowHandleCounterBits) - 1;

// Lower-cases ASCII A to Z only, byte by byte and without the locale, so "TASKBARCREATED" and
// "TaskbarCreated" give one key; every other byte, non-ASCII included, is kept as it is.
std::string foldedName(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return folded;
}

}  // namespace

// The GLib side of the loop: the context, the source of queued messages, the timers' sources.
struct MessageLoopImpl::Glib {
    // The GSource must be the first member: GLib passes back the GSource pointer, and the cast to
    // the wrapper is valid only because the two share an address. g_source_new allocates sizeof
    // the whole struct, so loop sits in the same block.
    struct PostedSource {
        GSource source;
        MessageLoopImpl* loop;
    };
    // Laid out like PostedSource, and it carries everything timerDispatch needs: the owner loop,
    // the key to deliver under and the period used to re-arm.
    struct TimerSource {
        GSource source;
        MessageLoopImpl* loop;
        WindowHandle handle;
        TimerId id;
        gint64 intervalMicroseconds;
    };

    GMainContext* context = nullptr;
    GSource* posted = nullptr;
    // Ordered by (handle, id), so all timers of one window form one contiguous range, which detach
    // walks from lower_bound. The map owns the reference that g_source_new returned for each
    // source.
    std::map<std::pair<WindowHandle, TimerId>, GSource*> timers;

    // Serves as the check function and as the result of prepare: the source is ready exactly while
    // the queue is non-empty.
    static gboolean postedReady(GSource* source) {
        return !reinterpret_cast<PostedSource*>(source)->loop->_posted.empty();
    }
    // A timeout of -1 means this source never wakes the context by time; postMessage and
    // broadcastMessage call g_main_context_wakeup instead, so a blocked iteration re-runs prepare
    // and sees the new entry.
    static gboolean postedPrepare(GSource* source, gint* timeout) {
        *timeout = -1;
        return postedReady(source);
    }
    // Delivers one message per dispatch, so timers and other sources get turns between queued
    // messages. G_SOURCE_CONTINUE keeps the source attached for later messages.
    static gboolean postedDispatch(GSource* source, GSourceFunc, gpointer) {
        reinterpret_cast<PostedSource*>(source)->loop->_deliverNextPosted();
        return G_SOURCE_CONTINUE;
    }

    // The next tick is due before the window procedure runs, so that a modal loop opened from
    // WM_TIMER sees the timer again one interval later instead of at once and forever.
    static gboolean timerDispatch(GSource* source, GSourceFunc, gpointer) {
        auto* timer = reinterpret_cast<TimerSource*>(source);
        // Timer sources have no prepare or check; GLib makes them ready through the ready time
        // alone. With a 10 ms interval, a tick dispatched at iteration time T is next due at T +
        // 10000 µs.
        g_source_set_ready_time(source, g_source_get_time(source) + timer->intervalMicroseconds);
        timer->loop->deliver(timer->handle, WM_TIMER, timer->id, 0);
        return G_SOURCE_CONTINUE;
    }

    // Fields in GSourceFuncs order: prepare, check, dispatch, finalize and the two closure slots.
    static inline GSourceFuncs postedFuncs = {postedPrepare, postedReady, postedDispatch,
                                              nullptr,       nullptr,     nullptr};
    static inline GSourceFuncs timerFuncs = {nullptr, nullptr, timerDispatch, nullptr, nullptr, nullptr};

    // g_source_destroy detaches the source from the context and drops the context's reference.
    // g_source_unref then drops the reference from g_source_new. The pointer must not be used
    // afterwards.
    static void destroySource(GSource* source) {
        g_source_destroy(source);
        g_source_unref(source);
    }

    void removeTimer(std::map<std::pair<WindowHandle, TimerId>, GSource*>::iterator timer) {
        // The source is read before erase, because erase invalidates the iterator.
        GSource* source = timer->second;
        timers.erase(timer);
        destroySource(source);
    }
};

MessageLoop::~MessageLoop() = default;

// The sources keep a raw pointer to this object, so the loop must stay at one address; copying is
// deleted. g_main_context_ref_thread_default takes a reference on the calling thread's default
// context, which the destructor releases.
MessageLoopImpl::MessageLoopImpl() : _glib(std::make_unique<Glib>()) {
    _glib->context = g_main_context_ref_thread_default();
    GSource* posted = g_source_new(&Glib::postedFuncs, sizeof(Glib::PostedSource));
    reinterpret_cast<Glib::PostedSource*>(posted)->loop = this;
    // Queued messages keep flowing inside a modal run opened by one of them.
    g_source_set_can_recurse(posted, TRUE);
    g_source_set_name(posted, "yarrow posted messages");
    g_source_attach(posted, _glib->context);
    _glib->posted = posted;
}

// Timers go first, then the posted source, and only then the context reference they were attached
// to.
MessageLoopImpl::~MessageLoopImpl() {
    DEBUG_ASSERT_DESCRIBED(_windows.empty(), "Every window ends before its message loop.");
    while (!_glib->timers.empty()) {
        _glib->removeTimer(_glib->timers.begin());
    }
    Glib::destroySource(_glib->posted);
    g_main_context_unref(_glib->context);
}

// The counter is shared by every loop in the process, so no two loops hand out the same handle at
// one time.
WindowHandle MessageLoopImpl::_nextHandle() {
    // Constant-initialised, so it is usable before main() (test helpers run there).
    static std::uint32_t counter = 0;
    // Masking before the increment keeps the value in range; at 0xFFFFF the increment gives
    // 0x100000, which wraps to 1. So the counter part is never 0, and a handle is never 0 while
    // the process id is non-zero. For example, process 1234 with counter 5 gives (1234 << 20) | 5.
    counter = (counter & kHandleCounterMask) + 1;
    if (counter > kHandleCounterMask) {
        counter = 1;
    }
    return (static_cast<WindowHandle>(getpid()) << kWindowHandleCounterBits) | counter;
}

WindowHandle MessageLoopImpl::attach(Window& window) {
    // After a wrap-around the counter can reach a handle still in use, so those are skipped. The
    // search ends as long as some counter value is free.
    WindowHandle handle = _nextHandle();
    while (_windows.count(handle) != 0) {
        handle = _nextHandle();
    }
    // The map holds a plain pointer and does not own the window.
    _windows.emplace(handle, &window);
    return handle;
}

void MessageLoopImpl::detach(WindowHandle handle) {
    // An unknown or already detached handle changes nothing.
    if (_windows.erase(handle) == 0) {
        return;
    }
    // TimerId is unsigned, so {handle, 0} is the lowest key for this window. The post-increment
    // moves the iterator on before removeTimer invalidates the old one.
    auto timer = _glib->timers.lower_bound({handle, 0});
    while (timer != _glib->timers.end() && timer->first.first == handle) {
        _glib->removeTimer(timer++);
    }
    // Messages already queued for the window are dropped, so none reaches a handle that is gone or
    // was reused.
    std::erase_if(_posted, [handle](const Posted& posted) { return posted.handle == handle; });
}

bool MessageLoopImpl::isWindow(WindowHandle handle) const {
    return _windows.count(handle) != 0;
}

// Only routes to the window's own destroy; it returns false for a handle that names no window.
bool MessageLoopImpl::destroyWindow(WindowHandle handle) {
    const auto window = _windows.find(handle);
    if (window == _windows.end()) {
        return false;
    }
    window->second->destroy();
    return true;
}

// Synchronous, with no exception handling: a throwing procedure throws to the caller. A handle
// that names no window yields 0.
LRESULT MessageLoopImpl::sendMessage(WindowHandle handle, MessageId message, WPARAM wParam, LPARAM lParam) {
    const auto window = _windows.find(handle);
    if (window == _windows.end()) {
        return 0;
    }
    return window->second->WindowProc(message, wParam, lParam);
}

// This is the path for queued messages and timer ticks, which are called from GLib dispatch
// callbacks.
LRESULT MessageLoopImpl::deliver(WindowHandle handle, MessageId message, WPARAM wParam,
                                 LPARAM lParam) noexcept {
    // The loop's callers are C code: an exception must stop here. It is a fault of the handler (every
    // handler catches around its body), so it is reported as a failed check, with its text.
    util::FixedStream<4096> description;
    try {
        return sendMessage(handle, message, wParam, lParam);
    } catch (const exceptions::Exception& e) {
        description << "An exception escaped the window procedure for message " << message << ": "
                    << e.what();
    } catch (const std::exception& e) {
        description << "An exception escaped the window procedure for message " << message << ": "
                    << e.what();
    } catch (...) {
        description << "An unknown exception escaped the window procedure for message " << message << ".";
    }
    // Reached only after a catch. The report goes through the assertion handler, and the 0 result
    // lets the dispatching source carry on with the next message.
    debug::raiseAssertion("no exception escapes WindowProc", description.str(), __FILE__, __LINE__);
    return 0;
}

bool MessageLoopImpl::postMessage(WindowHandle handle, MessageId message, WPARAM wParam, LPARAM lParam) {
    if (!isWindow(handle)) {
        return false;
    }
    // The entry is queued only after the handle has been checked. The wakeup lets a blocked
    // g_main_context_iteration return and prepare the posted source.
    _posted.push_back({handle, message, wParam, lParam});
    g_main_context_wakeup(_glib->context);
    return true;
}

void MessageLoopImpl::broadcastMessage(MessageId message, WPARAM wParam, LPARAM lParam) {
    // Queues one entry per window attached at the time of the call, in the map's unspecified
    // order. A window attached later does not receive it.
    for (const auto& window : _windows) {
        _posted.push_back({window.first, message, wParam, lParam});
    }
    g_main_context_wakeup(_glib->context);
}

void MessageLoopImpl::_deliverNextPosted() {
    if (_posted.empty()) {
        return;
    }
    // The entry is copied and popped before delivery, so a handler that posts more messages or
    // opens a nested run never meets this entry again.
    const Posted posted = _posted.front();
    _posted.pop_front();
    deliver(posted.handle, posted.message, posted.wParam, posted.lParam);
}

MessageId MessageLoopImpl::registerWindowMessage(std::string_view name) {
    // One table for the process, as the number stands for the name wherever it is used.
    static std::map<std::string, MessageId> registered;
    if (name.empty()) {
        throw exceptions::RegisterMessageException("Could not register a window message: the name is empty.");
    }
    const std::string key = foldedName(name);
    const auto known = registered.find(key);
    if (known != registered.end()) {
        return known->second;
    }
    const std::size_t count = registered.size();
    // kLastRegisteredMessage - kFirstRegisteredMessage is 0x3FFF, so 0x4000 names fit. The last
    // one gets 0xC000 + 0x3FFF = 0xFFFF, and the next name throws.
    if (count > kLastRegisteredMessage - kFirstRegisteredMessage) {
        util::FixedStream<4096> text;
        text << "Could not register the window message '" << name << "': all "
             << static_cast<std::uint32_t>(count) << " message numbers are in use.";
        throw exceptions::RegisterMessageException(text.view());
    }
    const MessageId id = kFirstRegisteredMessage + static_cast<MessageId>(count);
    registered.emplace(key, id);
    return id;
}

bool MessageLoopImpl::setTimer(WindowHandle handle, TimerId id, unsigned intervalMs) {
    if (!isWindow(handle)) {
        // EBADF reports a handle that names no window, and no timer is made.
        errno = EBADF;
        return false;
    }
    // Setting an id that already runs replaces that timer, and the interval restarts from now.
    killTimer(handle, id);
    // 0 or 5 ms become 10 ms, while 25 ms stays 25 ms.
    const unsigned interval = std::max(intervalMs, kMinimumTimerInterval);
    GSource* source = g_source_new(&Glib::timerFuncs, sizeof(Glib::TimerSource));
    auto* timer = reinterpret_cast<Glib::TimerSource*>(source);
    timer->loop = this;
    timer->handle = handle;
    timer->id = id;
    // The widening to gint64 comes before the multiply, so a large interval does not overflow
    // unsigned; 10 ms becomes 10000 µs.
    timer->intervalMicroseconds = static_cast<gint64>(interval) * 1000;
    // The first tick is due one interval from now on the monotonic clock, the clock that
    // g_source_get_time in timerDispatch also reads.
    g_source_set_ready_time(source, g_get_monotonic_time() + timer->intervalMicroseconds);
    // Recursion lets a modal run opened from any handler, WM_TIMER included, still receive this
    // timer's ticks.
    g_source_set_can_recurse(source, TRUE);
    g_source_set_name(source, "yarrow window timer");
    g_source_attach(source, _glib->context);
    // The map takes over the reference from g_source_new; killTimer, detach and the destructor
    // release it through removeTimer.
    _glib->timers.emplace(std::make_pair(handle, id), source);
    return true;
}

bool MessageLoopImpl::killTimer(WindowHandle handle, TimerId id) {
    const auto timer = _glib->timers.find({handle, id});
    if (timer == _glib->timers.end()) {
        return false;
    }
    _glib->removeTimer(timer);
    return true;
}

void MessageLoopImpl::runUntil(const std::function<bool()>& done) {
    // done is tested before each iteration, so the call returns at once when it already holds. An
    // iteration blocks until some source on the context is ready.
    while (!done()) {
        g_main_context_iteration(_glib->context, TRUE);
    }
}

// The deadline only sets a flag; the result is done() itself. A run whose predicate becomes true
// in the same iteration as the deadline still returns true.
bool MessageLoopImpl::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    bool expired = false;
    // A one-shot GLib timeout of limit milliseconds. The callback writes into the local expired
    // and returns G_SOURCE_REMOVE, so it fires once.
    GSource* deadline = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(
        deadline,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    // A run nested in this one must still see its own deadline.
    g_source_set_can_recurse(deadline, TRUE);
    g_source_attach(deadline, _glib->context);
    bool finished = done();
    while (!finished && !expired) {
        g_main_context_iteration(_glib->context, TRUE);
        finished = done();
    }
    // The deadline is destroyed before the function returns, so the callback can never write into
    // a stack frame that has ended.
    Glib::destroySource(deadline);
    return finished;
}

}  // namespace windows::window
