#pragma once

namespace windows::com::message {

/// Initialises the MIME library once per process, on first use, from any thread. It stays initialised
/// until the process ends: its charset tables and type registrations are shared by every message.
void initializeMimeLibrary();

}  // namespace windows::com::message
