// Feeds arbitrary bytes to TrainingHistory::read, as a damaged or hand-made "traininghist.csf". Refused
// bytes raise only DatabaseReaderException and leave the marks as they were; accepted bytes give marks
// that are written and read back unchanged, the written file reading back to itself byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "spamfilter/TrainingHistory.h"
#include "support/exceptions/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using brindle::yarrowspam::TrainingHistory;
    const io::filesystem::Bytes bytes(reinterpret_cast<const char*>(data),
                                      reinterpret_cast<const char*>(data) + size);
    TrainingHistory history;
    history.setMark("previous", 2);
    const TrainingHistory::Marks before = history.marks();
    try {
        history.read(bytes);
    } catch (const exceptions::DatabaseReaderException&) {
        if (history.marks() != before) {
            std::abort();
        }
        return 0;
    }
    const io::filesystem::Bytes written = history.write();
    if (written.size() > bytes.size()) {  // duplicates collapse; nothing is added
        std::abort();
    }
    TrainingHistory again;
    again.read(written);
    if (again.marks() != history.marks() || again.write() != written) {
        std::abort();
    }
    return 0;
}
