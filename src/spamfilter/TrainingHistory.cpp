/*
 * Converts the digest-to-mark map to and from the history file's bytes. read parses every record
 * into a fresh map, and write emits the records in the map's key order.
 */
#include "spamfilter/TrainingHistory.h"

#include "support/database/DatabaseReader.h"
#include "support/database/DatabaseWriter.h"

namespace brindle::yarrowspam {

std::int32_t TrainingHistory::getMark(const std::string& digest) const {
    const auto found = _marks.find(digest);
    // A digest with no entry gives 0.
    return found == _marks.end() ? 0 : found->second;
}

void TrainingHistory::read(const io::filesystem::Bytes& bytes) {
    util::database::DatabaseReader reader(bytes);
    Marks marks;
    while (!reader.isAtEnd()) {
        std::string key = reader.getNextString();
        std::int32_t mark = 0;
        reader.getNextPrimitive(mark);
        marks[std::move(key)] = mark;
    }
    // The new marks replace the old ones only after every record parsed, so a reader exception
    // leaves _marks as it was.
    _marks.swap(marks);
}

io::filesystem::Bytes TrainingHistory::write() const {
    io::filesystem::Bytes bytes;
    util::database::DatabaseWriter writer(bytes);
    for (const auto& [digest, mark] : _marks) {
        writer.putString(digest);
        writer.putPrimitive(mark);
    }
    return bytes;
}

}  // namespace brindle::yarrowspam
