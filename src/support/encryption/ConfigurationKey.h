#pragma once

namespace encryption {

/// The key text of the enciphered application configuration (system/config.cfg). The build enciphers
/// the file with it and start-up deciphers it; changing it makes every shipped config.cfg unreadable.
inline constexpr const char* kConfigurationKey = "Kelp82Dusk#FOXt37";

}  // namespace encryption
