/*
 * Runs GMime's global initialisation exactly once, whichever thread calls first.
 */
#include "platform/message/MimeLibrary.h"

#include <gmime/gmime.h>

#include <mutex>

namespace windows::com::message {

void initializeMimeLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

}  // namespace windows::com::message
