/*
 * Turns tray messages into calls on the derived window. The icon's callback message is matched by
 * icon id and split by the mouse event carried in lParam. The registered TaskbarCreated message
 * asks for the icon to be added again.
 */
#include "app/StatusAreaWindowImpl.h"

using namespace windows::window;

StatusAreaWindowImpl::StatusAreaWindowImpl(MessageLoop& loop, std::int32_t iconId, MessageId callbackMessage)
    : _iconId(iconId),
      _callbackMessage(callbackMessage),
      _taskbarCreated(loop.registerWindowMessage(kTaskbarCreated)) {}

StatusAreaWindowImpl::~StatusAreaWindowImpl() = default;

bool StatusAreaWindowImpl::dispatch(MessageId message, WPARAM wParam, LPARAM lParam) {
    // Other events on this icon return false and go on to the window's own handling.
    if (message == _callbackMessage && wParam == static_cast<WPARAM>(_iconId)) {
        if (lParam == WM_LBUTTONUP) {
            statusAreaLeftClick();
            return true;
        }
        if (lParam == WM_RBUTTONUP) {
            statusAreaRightClick();
            return true;
        }
        return false;
    }
    if (message == _taskbarCreated) {
        statusAreaTaskbarCreated();
        return true;
    }
    return false;
}
