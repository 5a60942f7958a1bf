/*
 * Walks a distribution's lanes by index. In each lane it first visits the fixed-size permanent
 * records by position, then the recent map. _settle runs after construction and after every step,
 * so the iterator always rests on an entry or at the end.
 */
#include "classifier/TokenIterator.h"

#include "classifier/TokenDistributionImpl.h"

namespace brindle::classifier {

TokenIterator::TokenIterator(const TokenDistributionImpl* owner, std::size_t lane)
    : _owner(owner), _laneIndex(lane) {
    // A lane index past the last lane builds the end iterator, where _lane() would index past the
    // lanes.
    if (_laneIndex < _owner->lanes().size()) {
        _recent = _lane().recent().begin();
    }
    _settle();
}

const MemoryLane& TokenIterator::_lane() const {
    return _owner->lanes()[_laneIndex];
}

bool TokenIterator::_inPermanent() const {
    return _record < _lane().permanent().size() / _lane().chunkSize();
}

void TokenIterator::_settle() {
    const std::size_t lanes = _owner->lanes().size();
    // A lane is left only when both its records and its recent entries are used up, so empty lanes
    // are skipped.
    while (_laneIndex < lanes && !_inPermanent() && _recent == _lane().recent().end()) {
        ++_laneIndex;
        _record = 0;
        _recent = _laneIndex < lanes ? _lane().recent().begin() : MemoryLane::Recent::const_iterator{};
    }
}

TokenIterator::value_type TokenIterator::operator*() const {
    const MemoryLane& lane = _lane();
    if (_inPermanent()) {
        const char* record = lane.permanent().data() + _record * lane.chunkSize();
        const auto size = static_cast<std::size_t>(lane.tokenSize());
        return {std::string(record, size), MemoryLane::readCount(record + size)};
    }
    return {_recent->first, _recent->second};
}

TokenIterator& TokenIterator::operator++() {
    if (_inPermanent()) {
        ++_record;
    } else {
        ++_recent;
    }
    _settle();
    return *this;
}

bool TokenIterator::operator==(const TokenIterator& other) const {
    if (_owner != other._owner || _laneIndex != other._laneIndex) {
        return false;
    }
    // End iterators of one owner are equal whatever their record and recent positions.
    if (_owner == nullptr || _laneIndex >= _owner->lanes().size()) {
        return true;
    }
    return _record == other._record && _recent == other._recent;
}

}  // namespace brindle::classifier
