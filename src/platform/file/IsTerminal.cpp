/*
 * Answers true only for streams 0, 1 or 2 that isatty reports as terminals.
 */
#include "platform/file/IsTerminal.h"

#include <unistd.h>

namespace windows::file {

bool isTerminal(int standardStream) {
    return standardStream >= 0 && standardStream <= 2 && ::isatty(standardStream) == 1;
}

}  // namespace windows::file
