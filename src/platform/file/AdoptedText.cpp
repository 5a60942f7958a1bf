/*
 * Turns a string that the C library allocated into an owned std::string and frees the original.
 */
#include "platform/file/AdoptedText.h"

#include <cstdlib>

namespace io::filesystem {

std::optional<std::string> adoptText(char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string copy = text;
    std::free(text);
    return copy;
}

}  // namespace io::filesystem
