#pragma once

#include <cstdint>

#include "platform/window/MessageLoop.h"
#include "platform/window/Messages.h"

/// The window side of the tray icon: recognises the icon's callback message and the tray host's
/// "TaskbarCreated" broadcast among a window's messages and turns them into the three calls below.
/// The main window derives from it and offers every message to dispatch() first.
class StatusAreaWindowImpl {
  public:
    static constexpr const char* kTaskbarCreated = "TaskbarCreated";

    /// Registers "TaskbarCreated" with the loop.
    StatusAreaWindowImpl(windows::window::MessageLoop& loop, std::int32_t iconId,
                         windows::window::MessageId callbackMessage);
    virtual ~StatusAreaWindowImpl();

    /// The tray host (re)appeared: the icon must be added again.
    virtual void statusAreaTaskbarCreated() = 0;
    virtual void statusAreaLeftClick() = 0;
    virtual void statusAreaRightClick() = 0;
    /// True when the message was the tray's and has been handled: the icon's callback message for this
    /// icon with a left or right button release, or "TaskbarCreated".
    virtual bool dispatch(windows::window::MessageId message, windows::window::WPARAM wParam,
                          windows::window::LPARAM lParam);

    windows::window::MessageId taskbarCreatedMessage() const { return _taskbarCreated; }

  private:
    std::int32_t _iconId;
    windows::window::MessageId _callbackMessage;
    windows::window::MessageId _taskbarCreated;
};
