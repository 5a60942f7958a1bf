#pragma once

#include <cstdint>

/// A window's place on the screen as the configuration keeps it. x = y = kNeverPlaced marks a
/// position never saved.
struct WindowRect {
    static constexpr std::int32_t kNeverPlaced = -10000;

    std::int32_t x = kNeverPlaced;
    std::int32_t y = kNeverPlaced;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
