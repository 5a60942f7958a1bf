/*
 * Tests MemoryLane and TokenDistributionImpl: the record layout, the prefix and hash against
 * byte-by-byte forms, misuse reported through a recording assertion handler, zero records left by
 * removal until the next compaction, iteration order, deep copies, memory accounting, the bulk
 * merge against one-by-one adds, batched lookups through LaneSearch, and the serialised form with
 * its corruption checks. The helpers turn a distribution into pairs or bytes for comparison, and
 * edgeTokens and stored build the inputs.
 */
#include "classifier/TokenDistributionImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classifier/LaneSearch.h"
#include "support/RecordingAssertionHandler.h"
#include "support/database/DatabaseReader.h"
#include "support/database/DatabaseWriter.h"
#include "support/exceptions/Exceptions.h"

namespace brindle::classifier {
namespace {

using io::filesystem::Bytes;
using Pairs = std::vector<std::pair<std::string, std::uint32_t>>;

// Pairs come in iterator order: shorter lanes first, and within a lane the settled records before
// the recent ones.
Pairs contents(const TokenDistributionImpl& d) {
    return Pairs(d.begin(), d.end());
}

// Byte-level output lets two distributions be compared record for record, zero records included.
Bytes serialise(const TokenDistributionImpl& d) {
    Bytes out;
    util::database::DatabaseWriter writer(out);
    d.writeTo(writer);
    return out;
}

TEST(MemoryLane, RecordIsTokenBytesThenLittleEndianCount) {
    MemoryLane lane(3);
    lane.add("abc", 5);
    Bytes out;
    lane.exportBytes(out);
    // For "abc" with count 5: the three token bytes, then 5 as four little-endian bytes.
    EXPECT_EQ(out, (Bytes{'a', 'b', 'c', 5, 0, 0, 0}));
    // The add left the token in the recent map; export includes it without settling it.
    EXPECT_EQ(lane.recent().size(), 1u);  // exporting changes nothing
}

// Prefix and hash read a token a few bytes at a time: against byte-by-byte forms, for every length
// around the 4- and 8-byte steps, each token in a heap block of its exact size (a read past its end
// is a fault the sanitizer reports) and with high bytes (no sign extension).
TEST(MemoryLane, PrefixAndHashAreTheTokensBytes) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    for (std::size_t size = 0; size <= 27; ++size) {
        const auto block = std::make_unique<char[]>(size);
        char* const token = block.get();
        for (std::size_t i = 0; i < size; ++i) {
            // Successive bytes fall by 7 from 0xF1, so they all differ and the first ones have the
            // high bit set.
            token[i] = static_cast<char>(0xF1 - 7 * i);
        }
        const std::string_view view(token, size);
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            // The first 8 bytes are big-endian and zero-padded: size 3 gives b0 b1 b2 followed by
            // five zero bytes.
            prefix = (prefix << 8) | (i < size ? static_cast<unsigned char>(token[i]) : 0u);
        }
        std::uint64_t hash = (prefix ^ size) * kMultiplier;
        // Bytes after the first 8 are read as little-endian words, the last one zero-padded, each
        // mixed into the running hash.
        for (std::size_t at = 8; at < size; at += 8) {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < 8 && at + i < size; ++i) {
                word |= std::uint64_t{static_cast<unsigned char>(token[at + i])} << (8 * i);
            }
            hash = (hash ^ (hash >> 32) ^ word) * kMultiplier;
        }
        EXPECT_EQ(MemoryLane::prefixOf(view), prefix) << "size " << size;
        // The lane's hash is the upper 32 bits of the 64-bit value.
        EXPECT_EQ(MemoryLane::hashOf(view, prefix), hash >> 32) << "size " << size;
    }
}

TEST(MemoryLane, MisuseIsReportedAndChangesNothing) {
    testsupport::RecordingAssertionHandler assertions;
    debug::AssertionHandlerInitializer installed(assertions);
    MemoryLane lane(3);
    lane.add("abc", 2);
    // Each misuse returns 0 or the unchanged count, and the expectations below check that each was
    // reported with its failed condition and place.
    EXPECT_EQ(lane.add("ab", 1), 0u);
    EXPECT_EQ(lane.add("abc", 0), 2u);
    EXPECT_EQ(lane.remove("abcd", 1), 0u);
    EXPECT_EQ(lane.remove("abc", 0), 2u);
    EXPECT_EQ(lane.getCount("x"), 0u);
    EXPECT_EQ(lane.getTotalCount(), 2u);
    EXPECT_EQ(lane.getDistinctCount(), 1u);
    EXPECT_TRUE(assertions.has("token.size() == _TokenSize", "MemoryLane", 94));
    EXPECT_TRUE(assertions.has("count > 0", "MemoryLane", 93));
    EXPECT_TRUE(assertions.has("token.size() == _TokenSize", "MemoryLane", 122));
    EXPECT_TRUE(assertions.has("count > 0", "MemoryLane", 121));
    EXPECT_TRUE(assertions.has("token.size() == _TokenSize", "MemoryLane", 71));
}

TEST(TokenDistribution, RemovingMoreThanAddedErasesARecentToken) {
    TokenDistributionImpl d(30);
    EXPECT_EQ(d.add("abc", 5), 5u);
    // Removing more than is stored clamps the count to 0, and a token that was only in the recent
    // map disappears entirely.
    EXPECT_EQ(d.remove("abc", 7), 0u);
    EXPECT_EQ(d.getCount("abc"), 0u);
    EXPECT_EQ(d.getDistinctCount(), 0u);
    EXPECT_EQ(d.getTotalCount(), 0u);
    EXPECT_TRUE(contents(d).empty());
}

TEST(TokenDistribution, SettledTokenKeepsAZeroRecordUntilTheNextMerge) {
    TokenDistributionImpl d(30);
    d.add("abc", 2);
    d.add("xyz", 1);
    d.compact();
    // Once settled, the token keeps a record with count 0: distinct and total counts skip it, but
    // iteration still lists it.
    EXPECT_EQ(d.remove("abc", 2), 0u);
    EXPECT_EQ(d.getCount("abc"), 0u);
    EXPECT_EQ(d.getDistinctCount(), 1u);
    EXPECT_EQ(d.remove("abc", 1), 0u);  // already 0: nothing changes
    EXPECT_EQ(d.getDistinctCount(), 1u);
    EXPECT_EQ(contents(d), (Pairs{{"abc", 0}, {"xyz", 1}}));

    // Reviving the zero record counts the token again.
    EXPECT_EQ(d.add("abc", 4), 4u);
    EXPECT_EQ(d.getDistinctCount(), 2u);
    // Back at 0, the next compact drops the zero record.
    d.remove("abc", 4);
    d.compact();
    EXPECT_EQ(contents(d), (Pairs{{"xyz", 1}}));
    EXPECT_EQ(d.getTotalCount(), 1u);
}

TEST(TokenDistribution, RemovingAnAbsentTokenChangesNothing) {
    TokenDistributionImpl d(30);
    d.add("a", 1);
    EXPECT_EQ(d.remove("b", 3), 0u);
    EXPECT_EQ(d.getTotalCount(), 1u);
    EXPECT_EQ(d.getDistinctCount(), 1u);
}

TEST(TokenDistribution, IteratesShortLanesFirstThenUnsignedByteOrder) {
    TokenDistributionImpl d(30);
    // Expected order: "" first, then the 1-byte tokens compared as unsigned bytes ('A' 65 before
    // 'a' 97, \x7F before \x80), then "ab".
    for (const char* token : {"ab", "b", "a", "A", "\x80", "\x7F", ""}) {
        d.add(token, 1);
    }
    const Pairs expected{{"", 1}, {"A", 1}, {"a", 1}, {"b", 1}, {"\x7F", 1}, {"\x80", 1}, {"ab", 1}};
    EXPECT_EQ(contents(d), expected);
    d.compact();
    EXPECT_EQ(contents(d), expected);
    // Within a lane, settled records come first, then recent ones.
    d.add("0", 1);
    // "0" sorts before "A" by bytes, but as a recent record it follows the five settled 1-byte
    // tokens at indices 1 to 5, so it is at index 6.
    EXPECT_EQ(contents(d)[6], (std::pair<std::string, std::uint32_t>{"0", 1}));
}

TEST(TokenDistribution, LongTokenIsReportedAndChangesNothing) {
    testsupport::RecordingAssertionHandler assertions;
    debug::AssertionHandlerInitializer installed(assertions);
    TokenDistributionImpl d(30);
    // 31 bytes has no lane when the maximum is 30; each of the three calls files one report.
    const std::string longToken(31, 'x');
    EXPECT_EQ(d.add(longToken, 1), 0u);
    EXPECT_EQ(d.getCount(longToken), 0u);
    EXPECT_EQ(d.remove(longToken, 1), 0u);
    EXPECT_EQ(d.getTotalCount(), 0u);
    EXPECT_EQ(assertions.reports.size(), 3u);
    EXPECT_NE(assertions.reports[0].find("The token is longer than the maximum token size."),
              std::string::npos);
    // 30 bytes fits the last lane.
    EXPECT_EQ(d.add(std::string(30, 'x'), 1), 1u);
}

TEST(TokenDistribution, CopyIsDeep) {
    TokenDistributionImpl d(30);
    d.add("a", 1);
    // The default copy copies the vector of lanes, so changes to the copy leave the original
    // alone.
    TokenDistributionImpl copy = d;
    copy.add("a", 1);
    copy.compact();
    EXPECT_EQ(d.getCount("a"), 1u);
    EXPECT_EQ(copy.getCount("a"), 2u);
}

TEST(TokenDistribution, SettledTokenCostsItsLengthPlusFour) {
    TokenDistributionImpl d(30);
    std::size_t expected = 0;
    for (int i = 0; i < 1000; ++i) {
        // Multiples of 7919 keep all 1000 tokens distinct; each settled record costs its token
        // bytes plus a 4-byte count.
        const std::string token = "token" + std::to_string(i * 7919);
        d.add(token, 1 + i % 3);
        expected += token.size() + 4;
    }
    d.add("token0", 1);  // a repeat costs nothing
    // After compact the recent maps are empty, so only the settled records are counted.
    d.compact();
    EXPECT_EQ(d.memoryUsage(), expected);
}

// Tokens of every length with bytes at the ends of the byte range, where the prefix comparison of the
// lanes has its edge cases (short tokens, 4 to 7 bytes read with the count, ties in the first 8 bytes).
std::vector<std::string> edgeTokens() {
    std::vector<std::string> tokens;
    std::uint32_t seed = 12345;
    for (std::size_t length = 0; length <= 30; ++length) {
        for (int i = 0; i < 40; ++i) {
            std::string token(length, '\0');
            for (char& c : token) {
                // A fixed seed makes the tokens repeatable. Lengths 0 to 30 with 40 tokens each
                // give 1240, and the short lengths repeat (all 40 empty tokens are the same).
                seed = seed * 1103515245u + 12345u;
                const char alphabet[] = {'\0', '\x01', 'a', 'b', '\x7F', '\x80', '\xFE', '\xFF'};
                c = alphabet[(seed >> 16) % 8];
            }
            tokens.push_back(token);
        }
    }
    return tokens;
}

TEST(TokenDistribution, BulkAdditionEqualsAddingOneByOne) {
    const std::vector<std::string> tokens = edgeTokens();
    TokenDistributionImpl oneByOne(30), bulk(30);
    // Even-indexed tokens are settled with count 2 so that the bulk merge adds onto existing
    // records; "recent" leaves an unsettled record in lane 6 that the merge has to absorb.
    for (std::size_t i = 0; i < tokens.size(); i += 2) {  // half of them settled already
        oneByOne.add(tokens[i], 2);
        bulk.add(tokens[i], 2);
    }
    oneByOne.compact();
    bulk.compact();
    oneByOne.add("recent", 1);
    bulk.add("recent", 1);

    std::vector<std::string> sorted = tokens;
    // The lanes' order: length first, then std::string's comparison, which compares bytes as
    // unsigned char.
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    // Duplicates are removed because addSortedAndCompact takes distinct tokens.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<KeyedToken> counted;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        counted.push_back(KeyedToken::of(sorted[i], 1 + i % 3));
        oneByOne.add(sorted[i], 1 + i % 3);
    }
    oneByOne.compact();
    bulk.addSortedAndCompact(counted);
    // Equal bytes mean the same records, counts and order in every lane.
    EXPECT_EQ(serialise(bulk), serialise(oneByOne));
    EXPECT_EQ(bulk.getTotalCount(), oneByOne.getTotalCount());
    EXPECT_EQ(bulk.getDistinctCount(), oneByOne.getDistinctCount());
    EXPECT_TRUE(bulk.lanes()[6].recent().empty());
}

TEST(TokenDistribution, LookupsFindEveryTokenAndNothingElse) {
    const std::vector<std::string> tokens = edgeTokens();
    TokenDistributionImpl d(30);
    for (std::size_t i = 0; i < tokens.size(); i += 2) {
        // Repeated tokens accumulate the same way in both distributions, so their counts still
        // match.
        d.add(tokens[i], static_cast<std::uint32_t>(i + 1));
    }
    d.compact();
    // `expected` is never compacted, so its answers come from the recent maps, a separate path
    // from d's settled records.
    TokenDistributionImpl expected(30);  // the same counts, found through the recent maps
    for (std::size_t i = 0; i < tokens.size(); i += 2) {
        expected.add(tokens[i], static_cast<std::uint32_t>(i + 1));
    }
    d.add(tokens[1], 5);  // one in the recent map too
    expected.add(tokens[1], 5);
    for (std::size_t length = 0; length <= 30; ++length) {
        std::vector<std::string_view> queries;
        for (const std::string& token : tokens) {
            if (token.size() == length) {
                queries.push_back(token);
                EXPECT_EQ(d.getCount(token), expected.getCount(token));
            }
        }
        // More than one batch of lookups, in no particular order.
        queries.insert(queries.end(), queries.rbegin(), queries.rend());
        std::vector<KeyedToken> keyed;
        for (const std::string_view query : queries) {
            keyed.push_back(KeyedToken::of(query, 1));
        }
        // Prefilled with 99 so that a slot getCounts never writes shows up as a mismatch.
        std::vector<std::uint32_t> counts(queries.size(), 99);
        LaneSearch::getCounts(d.lanes(), keyed.data(), keyed.size(), counts.data());
        for (std::size_t q = 0; q < queries.size(); ++q) {
            EXPECT_EQ(counts[q], expected.getCount(queries[q])) << length;
        }
    }
}

TEST(TokenDistribution, NewDistributionWritesLaneCountAndEmptyLanes) {
    const Bytes out = serialise(TokenDistributionImpl(30));
    // 4 bytes of lane count plus a 4-byte zero length for each of the 31 lanes; the low byte of
    // the count is 31.
    ASSERT_EQ(out.size(), 128u);
    EXPECT_EQ(out[0], 31);
    for (std::size_t i = 1; i < out.size(); ++i) {
        EXPECT_EQ(out[i], 0) << i;
    }
}

TEST(TokenDistribution, ReadingAtTheEndLeavesItEmptyWithItsLanes) {
    TokenDistributionImpl d(30);
    d.add("x", 1);
    // An empty reader is at its end: readFrom clears and returns, keeping the 31 lanes.
    util::database::DatabaseReader reader(Bytes{});
    d.readFrom(reader);
    EXPECT_EQ(d.getTotalCount(), 0u);
    EXPECT_EQ(d.lanes().size(), 31u);
}

TEST(TokenDistribution, WriteReadWriteIsByteIdentical) {
    TokenDistributionImpl d(30);
    d.add("", 2);
    d.add("hello", 3);
    d.add("world", 1);
    d.add(std::string(30, '\xFF'), 7);
    d.compact();
    // "hallo" stays recent and "world" drops to a zero record, so the written form covers both
    // cases.
    d.add("hallo", 1);     // one unsettled
    d.remove("world", 1);  // one zero record
    const Bytes first = serialise(d);
    util::database::DatabaseReader reader(first);
    TokenDistributionImpl back(30);
    back.readFrom(reader);
    // The reader consumed exactly what was written.
    EXPECT_TRUE(reader.isAtEnd());
    EXPECT_EQ(serialise(back), first);
    EXPECT_EQ(contents(back), (Pairs{{"", 2}, {"hallo", 1}, {"hello", 3}, {std::string(30, '\xFF'), 7}}));
    EXPECT_EQ(back.getTotalCount(), d.getTotalCount());
    EXPECT_EQ(back.getDistinctCount(), d.getDistinctCount());
}

// Stored data: the lane count, then per lane a length and the records.
Bytes stored(std::uint32_t laneCount, const std::vector<std::pair<std::uint32_t, Bytes>>& lanes) {
    Bytes out;
    util::database::DatabaseWriter writer(out);
    writer.putPrimitive(laneCount);
    for (const auto& [length, bytes] : lanes) {
        writer.putPrimitive(length);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<std::pair<std::uint32_t, Bytes>> emptyLanes(std::size_t n) {
    return std::vector<std::pair<std::uint32_t, Bytes>>(n, {0, Bytes{}});
}

TEST(TokenDistribution, CorruptDataIsRejected) {
    // A stored form with 31 empty lanes except for the one lane given.
    auto withLane = [](std::size_t index, std::uint32_t length, Bytes bytes) {
        auto lanes = emptyLanes(31);
        lanes[index] = {length, std::move(bytes)};
        return stored(31, lanes);
    };
    const std::string prefix = "The database is corrupt, ";
    struct Case {
        const char* name;
        Bytes data;
        std::string text;
    };
    // The lane count is read as uint32, so 0xFFFFFFFF reads as 4294967295. The 1-byte lane has
    // 5-byte records, so 4 bytes is misaligned. The last case has a full lane count followed by
    // only 2 bytes, too few for the first lane's length.
    const Case cases[] = {
        {"30 lanes", stored(30, emptyLanes(30)),
         prefix + "it holds 30 token lanes where 31 were expected. Method readFrom."},
        {"32 lanes", stored(32, emptyLanes(32)),
         prefix + "it holds 32 token lanes where 31 were expected. Method readFrom."},
        {"negative lane count", stored(0xFFFFFFFFu, {}),
         prefix + "it holds 4294967295 token lanes where 31 were expected. Method readFrom."},
        {"misaligned lane", withLane(1, 4, {'a', 1, 0, 0}),
         prefix + "the lane of 1-byte tokens is not a whole number of records. Method readFrom."},
        {"out of order", withLane(1, 10, {'b', 1, 0, 0, 0, 'a', 1, 0, 0, 0}),
         prefix + "the tokens of the lane of 1-byte tokens are out of order or repeated. Method readFrom."},
        {"repeated", withLane(1, 10, {'a', 1, 0, 0, 0, 'a', 1, 0, 0, 0}),
         prefix + "the tokens of the lane of 1-byte tokens are out of order or repeated. Method readFrom."},
        {"negative lane length", withLane(2, 0xFFFFFFFFu, {}),
         util::database::DatabaseReader::kCharStreamText},
        {"lane longer than the data", withLane(30, 100, {'a', 'b', 1, 0, 0, 0}),
         util::database::DatabaseReader::kCharStreamText},
        {"cut inside the lanes", Bytes{31, 0, 0, 0, 0, 0}, util::database::DatabaseReader::kPrimitiveText},
    };
    for (const Case& c : cases) {
        TokenDistributionImpl d(30);
        util::database::DatabaseReader reader(c.data);
        try {
            d.readFrom(reader);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const exceptions::DatabaseReaderException& e) {
            EXPECT_EQ(std::string(e.what()), c.text) << c.name;
        }
        // A failed read still leaves all 31 lanes in place.
        EXPECT_EQ(d.lanes().size(), 31u) << c.name;
    }
}

TEST(TokenDistribution, StoredZeroCountIsCountedAsAbsent) {
    auto lanes = emptyLanes(31);
    // 'a' is stored with count 0 and 'b' with count 2, five bytes each.
    lanes[1] = {10, Bytes{'a', 0, 0, 0, 0, 'b', 2, 0, 0, 0}};
    util::database::DatabaseReader reader(stored(31, lanes));
    TokenDistributionImpl d(30);
    d.readFrom(reader);
    EXPECT_EQ(d.getDistinctCount(), 1u);
    EXPECT_EQ(d.getTotalCount(), 2u);
    // The loaded zero record is not counted, and compact drops it.
    d.compact();
    EXPECT_EQ(contents(d), (Pairs{{"b", 2}}));
}

}  // namespace
}  // namespace brindle::classifier
