/*
 * Validates old-format training files and converts them, good first, then spam. Each file has a
 * header: verifier, version 1, bounded message and key counts, then length-prefixed keys that are
 * read and dropped. Token records follow, each with a count, until the data ends.
 * getOldTrainingInfo reads only the headers. convert also loads each file's tokens into a fresh
 * distribution, trains it into a new classifier with classes good and spam, and serializes that
 * classifier. Both entry points rethrow any exceptions::Exception with a fixed prefix.
 */
#include "classifier/TrainingDataConverter.h"

#include <limits>
#include <string>

#include "classifier/ClassifierImpl.h"
#include "classifier/TokenDistributionImpl.h"
#include "support/database/DatabaseReader.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace brindle::yarrowspam {
namespace {

using exceptions::TrainingDataConverterException;

[[noreturn]] void reject(const util::FixedStream<4096>& text) {
    throw TrainingDataConverterException(text.view());
}

// The original text follows the prefix unchanged, so the reader's texts and the converter's own
// texts can still be matched after it.
[[noreturn]] void wrap(const char* prefix, const exceptions::Exception& e) {
    util::FixedStream<4096> text;
    text << prefix << e.what();
    reject(text);
}

}  // namespace

// Consumes one header and leaves the reader at the first token record; returns the message count.
std::uint32_t TrainingDataConverter::_readHeader(util::database::DatabaseReader& reader) {
    if (reader.getNextString() != kVerifier) {
        throw TrainingDataConverterException("The version verifier is not correct.");
    }
    util::FixedStream<4096> text;
    std::int32_t version = 0;
    reader.getNextPrimitive(version);
    if (version != 1) {
        text << "The version is not correct, expected 1 but got " << version << ".";
        reject(text);
    }
    std::uint32_t messages = 0;
    reader.getNextPrimitive(messages);
    if (messages > kMaxMessages) {
        text << "Has the old training data really been trained on " << messages << "?";
        reject(text);
    }
    std::uint32_t keys = 0;
    reader.getNextPrimitive(keys);
    // Keys share the message bound, which also caps the loop below; a key whose length runs past
    // the data fails in the reader.
    if (keys > kMaxMessages) {
        text << "Has the old training data really been trained on " << keys << " (msg keys)?";
        reject(text);
    }
    io::filesystem::Bytes key;
    for (std::uint32_t i = 0; i < keys; ++i) {
        std::uint32_t length = 0;
        reader.getNextPrimitive(length);
        reader.getNextCharStream(key, length);
    }
    return messages;
}

OldTrainingInfo TrainingDataConverter::_readHeaders(util::database::DatabaseReader& good,
                                                    util::database::DatabaseReader& spam) {
    OldTrainingInfo info;
    // Good's header is read before spam's, so when both files are bad the reported fault is
    // good's.
    info.good = _readHeader(good);
    info.spam = _readHeader(spam);
    return info;
}

void TrainingDataConverter::_readTokens(util::database::DatabaseReader& reader,
                                        classifier::TokenDistributionImpl& out) {
    io::filesystem::Bytes bytes;
    while (!reader.isAtEnd()) {
        std::uint32_t length = 0;
        reader.getNextPrimitive(length);
        reader.getNextCharStream(bytes, length);
        std::uint32_t count = 0;
        // The count is read before the empty check so the reader stays aligned on the next record.
        reader.getNextPrimitive(count);
        if (bytes.empty()) {
            continue;
        }
        std::string token(bytes.begin(), bytes.end());
        // Only one trailing space is removed: "two  " becomes "two ".
        if (token.back() == ' ') {
            token.pop_back();
        }
        util::FixedStream<4096> text;
        // This check comes after the space is removed, so 32 bytes plus a space pass. It comes
        // before the zero-count skip, so an oversized token is rejected even with count 0.
        if (token.size() > kMaxOldTokenSize) {
            text << "A token that is to long was found. Size " << static_cast<std::uint64_t>(token.size())
                 << ".";
            reject(text);
        }
        if (count == 0) {
            continue;
        }
        // The bound is inclusive: a count of exactly kMaxCount is kept.
        if (count > kMaxCount) {
            text << "A token seems to have an unreasonable large count, token: " << token
                 << " count: " << count << ".";
            reject(text);
        }
        // Today's parser keeps the first 30 bytes of a longer word: the old token's count belongs there.
        if (token.size() > classifier::ClassifierImpl::kMaxTokenSize) {
            token.resize(classifier::ClassifierImpl::kMaxTokenSize);
        }
        // Merged counts saturate rather than wrap around to a small number.
        const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - out.getCount(token);
        // Example: with 4294967290 already stored and count 10, room is 5 and the token ends at
        // the 32-bit maximum. Once at the maximum, room is 0 and further records add nothing.
        if (room > 0) {
            out.add(token, count < room ? count : room);
        }
    }
}

OldTrainingInfo TrainingDataConverter::getOldTrainingInfo(const io::filesystem::Bytes& good,
                                                          const io::filesystem::Bytes& spam) const {
    try {
        util::database::DatabaseReader goodReader(good);
        util::database::DatabaseReader spamReader(spam);
        return _readHeaders(goodReader, spamReader);
    } catch (const exceptions::Exception& e) {
        // wrap never returns, so no return is needed after the handler.
        wrap(
            "An exception occured while trying to get info about the old training data. It seems like the "
            "data is corrupted. Reason:\n",
            e);
    }
}

OldTrainingInfo TrainingDataConverter::convert(const io::filesystem::Bytes& good,
                                               const io::filesystem::Bytes& spam,
                                               io::filesystem::Bytes& out) const {
    try {
        util::database::DatabaseReader goodReader(good);
        util::database::DatabaseReader spamReader(spam);
        // Both headers are read first, leaving each reader at its token records for the reads
        // below.
        const OldTrainingInfo info = _readHeaders(goodReader, spamReader);

        classifier::ClassifierImpl converted;
        converted.addClass("good");
        converted.addClass("spam");
        {
            // Each distribution lives only in its own block, so the good one is freed before the
            // spam one is built.
            classifier::TokenDistributionImpl tokens(kMaxOldTokenSize);
            _readTokens(goodReader, tokens);
            converted.train("good", tokens);
        }
        {
            classifier::TokenDistributionImpl tokens(kMaxOldTokenSize);
            _readTokens(spamReader, tokens);
            converted.train("spam", tokens);
        }
        converted.getTrainingData(out);
        return info;
    } catch (const exceptions::Exception& e) {
        wrap(
            "An exception occured while trying to convert the old training data. It seems like the data is "
            "corrupted. Reason:\n",
            e);
    }
}

}  // namespace brindle::yarrowspam
