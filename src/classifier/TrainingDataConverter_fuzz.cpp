// Feeds arbitrary pairs of old training files to the converter: the first 4 bytes say how many of the
// rest belong to the good file. Whatever it accepts must load as training data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "classifier/ClassifierImpl.h"
#include "classifier/TrainingDataConverter.h"
#include "support/exceptions/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    std::uint32_t split = 0;
    std::memcpy(&split, data, 4);
    const char* rest = reinterpret_cast<const char*>(data) + 4;
    const std::size_t restSize = size - 4;
    const std::size_t goodSize = split % (restSize + 1);
    const io::filesystem::Bytes good(rest, rest + goodSize);
    const io::filesystem::Bytes spam(rest + goodSize, rest + restSize);

    const brindle::yarrowspam::TrainingDataConverter converter;
    try {
        converter.getOldTrainingInfo(good, spam);
    } catch (const exceptions::TrainingDataConverterException&) {
    }
    io::filesystem::Bytes out;
    try {
        converter.convert(good, spam, out);
    } catch (const exceptions::TrainingDataConverterException&) {
        return 0;
    }
    brindle::classifier::ClassifierImpl classifier;
    classifier.setTrainingData(out);  // must not throw: the converter wrote it
    if (!classifier.classExists("good") || !classifier.classExists("spam")) {
        std::abort();
    }
    return 0;
}
