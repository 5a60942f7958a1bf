#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "support/io/Bytes.h"

namespace brindle::yarrowspam {

/// How each Training Arena message was trained: message digest to mark, kept in "traininghist.csf".
/// The file is a plain run of (key as length-prefixed string, mark as int32) records in ascending byte
/// order of the keys, without header or count (docs/formats/training-history.md). Single-threaded.
class TrainingHistory {
  public:
    using Marks = std::map<std::string, std::int32_t>;

    static constexpr const char* kFileName = "traininghist.csf";

    /// The mark of a digest, 0 when the history has none.
    std::int32_t getMark(const std::string& digest) const;
    void setMark(const std::string& digest, std::int32_t mark) { _marks[digest] = mark; }
    void clear() { _marks.clear(); }
    const Marks& marks() const { return _marks; }

    /// Replaces the marks by those of a history file's bytes; a later entry of the same key overrides an
    /// earlier one. A record that runs past the end raises the byte reader's DatabaseReaderException and
    /// leaves the marks unchanged.
    void read(const io::filesystem::Bytes& bytes);
    /// The history file's bytes.
    io::filesystem::Bytes write() const;

  private:
    Marks _marks;
};

}  // namespace brindle::yarrowspam
