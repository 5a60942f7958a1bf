#include "classifier/MemoryLane.h"

#include "classifier/KeyedToken.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "support/debug/Assertion.h"
#include "support/io/LittleEndian.h"

namespace brindle::classifier {
namespace {

// Assertions name this fixed source and the lines of the original layout, so that reports from the
// field can be matched against each other whatever the build.
constexpr const char* kSource = "MemoryLane";

void report(const char* expression, int line) {
    debug::raiseAssertion(expression, nullptr, kSource, line);
}

void appendRecord(io::filesystem::Bytes& out, const char* token, std::size_t tokenBytes,
                  std::uint32_t count) {
    out.insert(out.end(), token, token + tokenBytes);
    io::appendLittleEndian(out, count);
}

}  // namespace

MemoryLane::MemoryLane(std::int32_t tokenSize)
    : _TokenSize(tokenSize),
      _ChunkSize(static_cast<std::uint32_t>(tokenSize) + 4),
      _prefixMask(tokenSize <= 0   ? 0
                  : tokenSize >= 8 ? ~std::uint64_t{0}
                                   : ~std::uint64_t{0} << (8 * (8 - tokenSize))) {}

// The count field of a record: 4 bytes, little-endian.
void MemoryLane::_setCountAt(char* record, std::uint32_t count) {
    io::storeLittleEndian(record + _TokenSize, count);
}

// A token of another length would be compared over bytes it does not have: report and do nothing.
bool MemoryLane::_checkToken(std::string_view token, int line) const {
    if (token.size() != _tokenBytes()) {
        report("token.size() == _TokenSize", line);
        return false;
    }
    return true;
}

// A count of 0 would put a zero entry into `_recent`, which must never hold one.
bool MemoryLane::_checkCount(std::uint32_t count, int line) const {
    if (count == 0) {
        report("count > 0", line);
        return false;
    }
    return true;
}

bool MemoryLane::_checkChange(std::string_view token, std::uint32_t count, int countLine, int tokenLine,
                              std::uint32_t& unchanged) const {
    const bool countOk = _checkCount(count, countLine);
    if (!_checkToken(token, tokenLine)) {
        unchanged = 0;
        return false;
    }
    if (!countOk) {
        unchanged = getCount(token);
        return false;
    }
    return true;
}

const char* MemoryLane::_find(std::string_view token) const {
    if (_permanent.empty()) {
        return nullptr;
    }
    if (_permanent.size() % _ChunkSize != 0) {
        report("_permanent.size() % _ChunkSize == 0", 221);
    }
    const char* const base = _permanent.data();
    const std::uint64_t prefix = prefixOf(token);
    if (!_index.empty()) {
        const std::uint32_t hash = hashOf(token, prefix);
        const std::uint32_t fingerprint = _fingerprintOf(hash);
        for (std::size_t slot = _slotOf(hash); _index[slot] != 0; slot = _nextSlot(slot)) {
            if (!_fingerprintMatches(_index[slot], fingerprint)) {
                continue;
            }
            const char* record = base + ((_index[slot] & kSlotRecordMask) - 1) * std::size_t{_ChunkSize};
            if (_compare(record, token, prefix) == 0) {
                return record;
            }
        }
        return nullptr;
    }
    std::size_t first = 0;
    std::size_t n = _permanent.size() / _ChunkSize;
    while (n > 0) {
        const std::size_t half = n / 2;
        const char* record = base + (first + half) * _ChunkSize;
        if (_compare(record, token, prefix) < 0) {
            first += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    const char* record = base + first * _ChunkSize;
    const char* const end = base + _permanent.size();
    if (record >= end) {
        return nullptr;
    }
    if (record + _ChunkSize > end) {
        report("permaIt + _ChunkSize <= permaEndIt", 246);
        return nullptr;
    }
    return _compare(record, token, prefix) == 0 ? record : nullptr;
}

char* MemoryLane::_find(std::string_view token) {
    return const_cast<char*>(std::as_const(*this)._find(token));
}

std::uint32_t MemoryLane::getCount(std::string_view token) const {
    if (!_checkToken(token, 71)) {
        return 0;
    }
    if (const char* record = _find(token)) {
        return _countAt(record);
    }
    if (_recent.empty()) {
        return 0;
    }
    const auto it = _recent.find(token);
    return it != _recent.end() ? it->second : 0;
}

std::uint32_t MemoryLane::add(std::string_view token, std::uint32_t count) {
    if (std::uint32_t unchanged = 0; !_checkChange(token, count, 93, 94, unchanged)) {
        return unchanged;
    }
    _ensureIndex();  // may fail, before anything changed
    if (char* record = _find(token)) {
        const std::uint32_t stored = _countAt(record);
        if (stored == 0) {
            --_zeroCount;
        }
        _setCountAt(record, stored + count);
        _totalCount += count;
        return stored + count;
    }
    // One walk down the map finds the token or the place for it.
    const auto place = _recent.lower_bound(token);
    if (place != _recent.end() && place->first == token) {
        place->second += count;
        _totalCount += count;
        return place->second;
    }
    // The insertion is the only step that can fail; the totals change only after it.
    const auto it = _recent.emplace_hint(place, std::string(token), count);
    _totalCount += count;
    const std::uint32_t result = it->second;
    // A large map makes every lookup a long chain of string comparisons: past a share of the records,
    // the recent tokens are settled (a linear merge whose cost spreads over the tokens that filled the
    // map). Settling only speeds up; should it run out of memory, the lane stays as it is.
    if (_recent.size() >= std::max(kRecentLimit, _permanent.size() / _ChunkSize / 8)) {
        try {
            compact();
        } catch (const std::bad_alloc&) {
        }
    }
    return result;
}

std::uint32_t MemoryLane::remove(std::string_view token, std::uint32_t count) {
    if (std::uint32_t unchanged = 0; !_checkChange(token, count, 121, 122, unchanged)) {
        return unchanged;
    }
    if (char* record = _find(token)) {
        const std::uint32_t stored = _countAt(record);
        if (stored == 0) {
            return 0;
        }
        const std::uint32_t d = count < stored ? count : stored;
        _setCountAt(record, stored - d);
        _totalCount -= d;
        if (stored == d) {
            ++_zeroCount;
        }
        return stored - d;
    }
    const auto it = _recent.find(token);
    if (it == _recent.end()) {
        return 0;
    }
    const std::uint32_t d = count < it->second ? count : it->second;
    it->second -= d;
    _totalCount -= d;
    if (it->second == 0) {
        _recent.erase(it);
        return 0;
    }
    return it->second;
}

void MemoryLane::clear() {
    _dropIndex();
    _permanent.clear();
    _permanent.shrink_to_fit();
    _recent.clear();
    _zeroCount = 0;
    _totalCount = 0;
}

std::uint32_t MemoryLane::getDistinctCount() const {
    return static_cast<std::uint32_t>(_recent.size() + _permanent.size() / _ChunkSize) - _zeroCount;
}

void MemoryLane::_merge(io::filesystem::Bytes& out) const {
    if (_permanent.size() % _ChunkSize != 0) {
        report("_permanent.size() % _ChunkSize == 0", 255);
    }
    out.clear();
    const std::size_t records = _permanent.size() / _ChunkSize;
    // The exact size, so that a settled token costs no more than its record.
    const std::size_t live = records + _recent.size() - (_zeroCount <= records ? _zeroCount : records);
    out.reserve(live * _ChunkSize);
    const std::size_t tokenBytes = _tokenBytes();
    auto append = [&](const char* token, std::uint32_t count) {
        if (count != 0) {
            appendRecord(out, token, tokenBytes, count);
        }
    };
    const char* record = _permanent.data();
    const char* const end = record + records * _ChunkSize;
    auto recent = _recent.begin();
    while (record != end || recent != _recent.end()) {
        if (recent == _recent.end()) {
            append(record, _countAt(record));
            record += _ChunkSize;
        } else if (record == end) {
            append(recent->first.data(), recent->second);
            ++recent;
        } else {
            const int order = std::memcmp(record, recent->first.data(), tokenBytes);
            if (order < 0) {
                append(record, _countAt(record));
                record += _ChunkSize;
            } else if (order > 0) {
                append(recent->first.data(), recent->second);
                ++recent;
            } else {  // never both by the invariant; merge rather than lose a count
                append(record, _countAt(record) + recent->second);
                record += _ChunkSize;
                ++recent;
            }
        }
    }
    if (out.capacity() != out.size()) {
        out.shrink_to_fit();
    }
}

void MemoryLane::exportBytes(io::filesystem::Bytes& out) const {
    _merge(out);
}

void MemoryLane::compact() {
    if (_recent.empty() && _zeroCount == 0) {
        return;
    }
    // Built aside and exchanged at the end: a failure keeps the old lane.
    io::filesystem::Bytes merged;
    _merge(merged);
    _dropIndex();
    _permanent.swap(merged);
    _recent.clear();
    _zeroCount = 0;
}

void MemoryLane::addSortedAndCompact(const KeyedToken* begin, const KeyedToken* end) {
    io::filesystem::Bytes pending;
    const io::filesystem::Bytes* settled = &_permanent;
    if (!_recent.empty() || _zeroCount != 0) {
        _merge(pending);
        settled = &pending;
    }
    // Sized for the most it can hold and written in place; cut to the exact size at the end.
    io::filesystem::Bytes merged(settled->size() + static_cast<std::size_t>(end - begin) * _ChunkSize);
    char* out = merged.data();
    const std::size_t tokenBytes = _tokenBytes();
    std::uint32_t added = 0;
    auto append = [&](const char* token, std::uint32_t count) {
        std::memcpy(out, token, tokenBytes);
        io::storeLittleEndian(out + tokenBytes, count);
        out += _ChunkSize;
    };
    const char* record = settled->data();
    const char* const recordsEnd = record + settled->size();
    std::string_view last;
    for (const KeyedToken* item = begin; item != end; ++item) {
        const std::string_view token = item->token;
        const std::uint32_t count = item->count;
        if (!_checkToken(token, 94) || !_checkCount(count, 93)) {
            continue;
        }
        if (item != begin && !(last < token)) {
            debug::raiseAssertion("last < token", "Tokens added in bulk must be distinct and ascending.",
                                  kSource, __LINE__);
            continue;
        }
        last = token;
        const char* const settledFrom = record;
        while (record != recordsEnd && std::memcmp(record, token.data(), tokenBytes) < 0) {
            record += _ChunkSize;
        }
        if (record != settledFrom) {
            std::memcpy(out, settledFrom, static_cast<std::size_t>(record - settledFrom));
            out += record - settledFrom;
        }
        added += count;
        if (record != recordsEnd && std::memcmp(record, token.data(), tokenBytes) == 0) {
            append(record, _countAt(record) + count);
            record += _ChunkSize;
        } else {
            append(token.data(), count);
        }
    }
    if (record != recordsEnd) {
        std::memcpy(out, record, static_cast<std::size_t>(recordsEnd - record));
        out += recordsEnd - record;
    }
    merged.resize(static_cast<std::size_t>(out - merged.data()));
    if (merged.capacity() != merged.size()) {
        merged.shrink_to_fit();
    }
    _dropIndex();
    _permanent.swap(merged);
    _recent.clear();
    _zeroCount = 0;
    _totalCount += added;
}

std::uint32_t MemoryLane::_recordCountAt(std::size_t index) const {
    if (!(index < _permanent.size() / _ChunkSize)) {
        report("index < _permanent.size() /_ChunkSize", 326);
        return 0;
    }
    return _countAt(_permanent.data() + index * _ChunkSize);
}

void MemoryLane::loadBytes(io::filesystem::Bytes bytes) {
    clear();
    _permanent = std::move(bytes);
    const std::size_t records = _permanent.size() / _ChunkSize;
    for (std::size_t i = 0; i < records; ++i) {
        const std::uint32_t count = _recordCountAt(i);
        _totalCount += count;
        if (count == 0) {
            ++_zeroCount;
        }
    }
}

std::size_t MemoryLane::memoryUsage() const {
    // A map node holds the key, the count, three pointers and a colour; long keys allocate their bytes.
    constexpr std::size_t kNode = sizeof(std::string) + sizeof(std::uint32_t) + 4 * sizeof(void*);
    std::size_t recent = _recent.size() * kNode;
    for (const auto& entry : _recent) {
        if (entry.first.capacity() > 15) {
            recent += entry.first.capacity() + 1;
        }
    }
    return _permanent.capacity() + _index.capacity() * sizeof(std::uint32_t) + recent;
}

bool MemoryLane::_ensureIndex() const {
    if (!_index.empty()) {
        return true;
    }
    const std::size_t records = _permanent.size() / _ChunkSize;
    if (records < kIndexedRecords || records >= kSlotRecordMask) {  // slots hold 24-bit record numbers
        return false;
    }
    // Two thirds full: short probe runs, 6 bytes per record (a power-of-two size would take up to 12).
    _index.assign(2 * records + 1, 0);
    const char* record = _permanent.data();
    for (std::size_t i = 0; i < records; ++i, record += _ChunkSize) {
        const std::string_view token(record, _tokenBytes());
        const std::uint32_t hash = hashOf(token, _recordPrefix(record));
        std::size_t slot = _slotOf(hash);
        while (_index[slot] != 0) {
            slot = _nextSlot(slot);
        }
        _index[slot] = _fingerprintOf(hash) | static_cast<std::uint32_t>(i + 1);
    }
    return true;
}

}  // namespace brindle::classifier
