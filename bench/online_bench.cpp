// Accuracy as users train: the whole public SpamAssassin corpus (6,046 messages) in Date order, each
// message first classified as the application does (Mail, then the store's adjusted spam probability),
// then trained with its true label, scored from message 1,001 on (the first 1,000 are the warm-up).
//
// Two modes:
// - every: every message is trained (a user who sorts all mail in the Training Arena);
// - mistakes: after the warm-up only messages the filter got wrong at the position in use are trained
//   (a user who marks only errors), one run per position.
// Seeding: the warm-up trains every message in both modes. A fresh classifier answers 0.5 for all mail
// (and the store pulls it to 0.5 until both classes know words), which no position calls spam, so
// "only mistakes" from nothing would never teach the good class.
//
// Order: the Date field (RFC 5322; named US zones understood), else the date of the mbox "From " line;
// messages with neither come last in corpus order. Ties keep corpus order.
//
// When bogofilter is installed, the same "every" run is made with it (one process to classify and one to
// train per message), scored at the same cutoffs on its spamicity, and its "mistakes" run at its own
// spam cutoff 0.99 (position 6).
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RealFileStore.h"
#include "classifier/ClassifierImpl.h"
#include "spamfilter/Mail.h"
#include "spamfilter/MailStorageImpl.h"
#include "spamfilter/SpamCutoffImpl.h"
#include "support/Corpus.h"
#include "support/TempFolder.h"
#include "support/interaction/ExceptionReporter.h"

namespace {

using brindle::classifier::ClassifierImpl;
using brindle::yarrowspam::Mail;
using brindle::yarrowspam::MailStorageImpl;

// The first kWarmUp messages in date order are always trained and never scored; errorsAt pairs
// score k with message kWarmUp + k.
constexpr std::size_t kWarmUp = 1000;
// Cutoff positions 1 to 7 go to SpamCutoffImpl; runYarrow takes position 0 to mean "train every
// message".
constexpr int kPositions = 7;

// `path` is kept because bogofilter reads the file itself, and `time` stays empty when no date
// could be parsed.
struct Message {
    std::string path;
    std::string bytes;
    bool spam = false;
    std::optional<std::int64_t> time;
};

// ---- dates -------------------------------------------------------------------------------------------

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts days since 1970-01-01 in the Gregorian calendar, with years starting in March so the
    // leap day falls at the end. For 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and
    // 4*146097+135080-719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Matches the first three letters without regard to case, so "Sep", "SEP" and "September" all give
// 9; words shorter than three letters, or with no match, give 0.
int monthOf(std::string_view word) {
    static constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                            "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() < 3) {
        return 0;
    }
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(word[0])) == kMonths[i][0] &&
            std::tolower(static_cast<unsigned char>(word[1])) == kMonths[i][1] &&
            std::tolower(static_cast<unsigned char>(word[2])) == kMonths[i][2]) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// Splits on whitespace and commas and drops empty pieces, so "Thu, 22 Aug 2002" gives "Thu", "22",
// "Aug", "2002"; the views point into `text`, which must outlive them.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ',')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ',') {
            ++i;
        }
        if (i > start) {
            out.push_back(text.substr(start, i - start));
        }
    }
    return out;
}

// Accepts ASCII digits only, so a signed zone like "+0100" fails and an empty view fails.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Seconds since 1970 (UTC) of "[Day,] DD Mon YYYY HH:MM[:SS] [zone]" or "Day Mon DD HH:MM:SS YYYY".
std::optional<std::int64_t> parseDate(std::string_view text) {
    // Each word is classed by its shape, and the order of the tests decides the field. For "Thu,
    // 22 Aug 2002 13:17:22 +0100": "Thu" matches nothing, "22" becomes the day because no month is
    // set yet, "Aug" becomes month 8, "2002" the year, the time is read, and "+0100" sets the zone
    // to 60.
    const std::vector<std::string_view> w = words(text);
    int day = 0, month = 0, year = -1, hour = 0, minute = 0, second = 0, zone = 0;
    bool haveTime = false;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const std::string_view word = w[i];
        // Only the first word with a colon is read as a time; two fields are enough, and seconds
        // then stay 0.
        if (word.find(':') != std::string_view::npos && !haveTime) {
            if (std::sscanf(std::string(word).c_str(), "%d:%d:%d", &hour, &minute, &second) >= 2) {
                haveTime = true;
            }
        } else if (month == 0 && monthOf(word) != 0 && !allDigits(word)) {
            month = monthOf(word);
        } else if (allDigits(word)) {
            const int value = std::atoi(std::string(word).c_str());
            // In the asctime form "Thu Aug 22 13:17:22 2002", "22" follows the month and a time,
            // so it falls to the last digit branch and still becomes the day.
            if (word.size() <= 2 && day == 0 && month == 0) {
                day = value;
            } else if (word.size() <= 2 && day == 0 && year < 0 && i + 1 < w.size() && allDigits(w[i + 1])) {
                day = value;
            } else if (year < 0 && (word.size() == 4 || (word.size() == 2 && day != 0))) {
                // A two-digit year is taken only after a day is known: "02" gives 2002 and "98"
                // gives 1998.
                year = word.size() == 2 ? (value < 50 ? 2000 + value : 1900 + value) : value;
            } else if (day == 0 && word.size() <= 2) {
                day = value;
            }
        } else if ((word[0] == '+' || word[0] == '-') && word.size() == 5 && allDigits(word.substr(1))) {
            const int value = std::atoi(std::string(word.substr(1)).c_str());
            // A numeric zone "-0500" becomes -(5*60+0) = -300 minutes; the result subtracts it to
            // reach UTC.
            zone = (word[0] == '-' ? -1 : 1) * ((value / 100) * 60 + value % 100);
        } else {
            static constexpr std::array<std::pair<const char*, int>, 10> kZones = {{{"EST", -300},
                                                                                    {"EDT", -240},
                                                                                    {"CST", -360},
                                                                                    {"CDT", -300},
                                                                                    {"MST", -420},
                                                                                    {"MDT", -360},
                                                                                    {"PST", -480},
                                                                                    {"PDT", -420},
                                                                                    {"GMT", 0},
                                                                                    {"UT", 0}}};
            // An unknown named zone leaves the offset at 0.
            for (const auto& [name, offset] : kZones) {
                if (word == name) {
                    zone = offset;
                }
            }
        }
    }
    // Rejects the date unless a day of 1 to 31, a month, a year from 1970 to 2100 and a time were
    // all found.
    if (day < 1 || day > 31 || month == 0 || year < 1970 || year > 2100 || !haveTime) {
        return std::nullopt;
    }
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           hour * 3600 + minute * 60 + second - zone * 60;
}

// The Date field of the header block (unfolded), else the mbox "From " line.
std::optional<std::int64_t> dateOf(const std::string& bytes) {
    // The header block ends at the first empty line; a message without one is treated as all
    // header.
    std::size_t headerEnd = bytes.find("\n\n");
    headerEnd = headerEnd == std::string::npos ? bytes.size() : headerEnd;
    std::size_t line = 0;
    while (line < headerEnd) {
        std::size_t next = bytes.find('\n', line);
        next = next == std::string::npos ? headerEnd : next;
        // Only lines starting with "Date:" or "date:" match, and the line must hold more than the
        // name.
        if (next - line > 5 &&
            (bytes.compare(line, 5, "Date:") == 0 || bytes.compare(line, 5, "date:") == 0)) {
            std::string value = bytes.substr(line + 5, next - line - 5);
            // Continuation lines that start with a space or tab are appended with a space, which
            // unfolds the field.
            for (std::size_t more = next + 1;
                 more < headerEnd && (bytes[more] == ' ' || bytes[more] == '\t');) {
                std::size_t end = bytes.find('\n', more);
                end = end == std::string::npos ? headerEnd : end;
                value += ' ' + bytes.substr(more, end - more);
                more = end + 1;
            }
            // If this Date value does not parse, the scan goes on to later lines and then to the
            // "From " line.
            if (auto time = parseDate(value)) {
                return time;
            }
        }
        line = next + 1;
    }
    if (bytes.compare(0, 5, "From ") == 0) {
        const std::size_t end = bytes.find('\n');
        const std::string first = bytes.substr(0, end);
        // "From address  Thu Aug 22 13:17:22 2002": drop the address.
        const std::size_t space = first.find(' ', 5);
        if (space != std::string::npos) {
            return parseDate(std::string_view(first).substr(space));
        }
    }
    return std::nullopt;
}

// Spam is told from ham by the group name prefix. `undated` is counted before sorting.
std::vector<Message> corpusInDateOrder(std::size_t& undated) {
    std::vector<Message> messages;
    for (const char* group : {"easy-ham-1", "easy-ham-2", "hard-ham-1", "spam-1", "spam-2"}) {
        for (const std::string& path : testsupport::Corpus::messages(group)) {
            Message message{path, testsupport::Corpus::read(path),
                            std::string_view(group).starts_with("spam"), std::nullopt};
            message.time = dateOf(message.bytes);
            messages.push_back(std::move(message));
        }
    }
    undated = static_cast<std::size_t>(
        std::count_if(messages.begin(), messages.end(), [](const Message& m) { return !m.time; }));
    // Dated messages come before undated ones, and dated ones sort by time; stable_sort keeps
    // corpus order for equal times and among all undated messages.
    std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
        if (a.time.has_value() != b.time.has_value()) {
            return a.time.has_value();
        }
        return a.time && *a.time < *b.time;
    });
    return messages;
}

// ---- yarrow ------------------------------------------------------------------------------------------

double cutoffAt(int position) {
    // A message is called spam when its probability is strictly above this value.
    return brindle::yarrowspam::SpamCutoffImpl(position).getCutoff();
}

/// One run: the probabilities of the scored messages. `position` 0 trains every message; 1..7 trains
/// after the warm-up only what that position got wrong. `trained` counts the trained messages.
std::vector<double> runYarrow(const std::vector<Message>& messages, int position, std::size_t& trained) {
    // Every run gets a new classifier and a store in a new temporary folder, so runs share
    // nothing. Each message is scored before it is trained, so a score never includes the
    // message's own label.
    ClassifierImpl classifier;
    classifier.addClass("good");
    classifier.addClass("spam");
    bench::RealFileStore store(classifier);
    MailStorageImpl& storage = store.storage;
    // Position 0 never reads the cutoff, because training is forced for every message.
    const double cutoff = position > 0 ? cutoffAt(position) : 0;
    std::vector<double> scored;
    trained = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Message& message = messages[i];
        const Mail mail(false, message.bytes.data(), static_cast<std::uint32_t>(message.bytes.size()),
                        Mail::kMaxWordLength);
        const double p = storage.getSpamProbability(mail);
        bool train = true;
        if (i >= kWarmUp) {
            scored.push_back(p);
            // Marks a mistake when the verdict differs from the label: a spam message scored 0.3
            // against a cutoff of 0.9 gives false != true, so it is trained.
            train = position == 0 || (cutoff < p) != message.spam;
        }
        if (train) {
            // Trains the distribution of the same Mail that was just scored, with the message's
            // true label.
            classifier.train(message.spam ? "spam" : "good", mail.getDistribution());
            ++trained;
        }
        // Compacts after every 500th message (i = 499, 999, ...).
        if (i % 500 == 499) {
            classifier.compact();  // as the application's saves do; it changes no result
        }
    }
    return scored;
}

// ---- bogofilter --------------------------------------------------------------------------------------

std::string quoted(const std::string& text) {
    // Wraps the text in single quotes for the shell and turns each embedded quote into '\''
    // (close, escaped quote, reopen), so it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::optional<std::string> bogofilterPath() {
    const char* path = std::getenv("PATH");
    // Walks the PATH entries in order and returns the first folder that holds a "bogofilter"
    // entry; empty entries are skipped, and an unset PATH gives nullopt.
    for (std::string_view rest = path != nullptr ? path : ""; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        const std::string candidate = folder + "/bogofilter";
        if (!folder.empty() && std::filesystem::exists(candidate)) {
            return candidate;
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return std::nullopt;
}

double bogofilterClassify(const std::string& program, const std::string& database, const std::string& path) {
    const std::string command = quoted(program) + " -d " + quoted(database) + " -T -I " + quoted(path);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char verdict = 0;
    double spamicity = 0.5;
    // Reads a verdict character and then a number from the first output; if either is missing, the
    // score stays 0.5 and a note goes to stderr.
    if (!pipe || std::fscanf(pipe.get(), " %c %lf", &verdict, &spamicity) != 2) {
        std::fprintf(stderr, "bogofilter gave no verdict for %s\n", path.c_str());
    }
    return spamicity;
}

void bogofilterTrain(const std::string& program, const std::string& database, const Message& message) {
    // Trains with -s or -n according to the message's true label.
    const std::string command = quoted(program) + " -d " + quoted(database) + (message.spam ? " -s" : " -n") +
                                " -I " + quoted(message.path);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bogofilter could not train %s\n", message.path.c_str());
    }
}

// The database lives in a new temporary folder for each run, and warm-up messages are trained
// without being classified. A mistakesCutoff of 0 means every message is trained.
std::vector<double> runBogofilter(const std::string& program, const std::vector<Message>& messages,
                                  double mistakesCutoff, std::size_t& trained) {
    testsupport::TempFolder folder;
    const std::string database = folder.path().string();
    std::vector<double> scored;
    trained = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        bool train = true;
        if (i >= kWarmUp) {
            const double p = bogofilterClassify(program, database, messages[i].path);
            scored.push_back(p);
            train = mistakesCutoff == 0 || (mistakesCutoff < p) != messages[i].spam;
        }
        if (train) {
            bogofilterTrain(program, database, messages[i]);
            ++trained;
        }
    }
    return scored;
}

// ---- report ------------------------------------------------------------------------------------------

struct Errors {
    // `good` and `spam` count the scored messages of each class and are used as denominators for
    // the rates.
    std::size_t goodCalledSpam = 0, good = 0, spamLetThrough = 0, spam = 0;
};

// Both runners push exactly one score per message from kWarmUp on, which is why scored[k] pairs
// with messages[kWarmUp + k].
Errors errorsAt(const std::vector<Message>& messages, const std::vector<double>& scored, double cutoff) {
    Errors errors;
    for (std::size_t k = 0; k < scored.size(); ++k) {
        const bool spam = messages[kWarmUp + k].spam;
        const bool calledSpam = cutoff < scored[k];
        (spam ? errors.spam : errors.good) += 1;
        if (spam && !calledSpam) {
            ++errors.spamLetThrough;
        }
        if (!spam && calledSpam) {
            ++errors.goodCalledSpam;
        }
    }
    return errors;
}

// Prints each error count with its share of that class's scored messages, next to the position's
// cutoff and the run's trained count.
void printRow(const char* label, int position, const Errors& e, std::size_t trained) {
    std::printf("%-26s %d  %6.3f  %5zu  %5.2f %%  %5zu  %5.2f %%  %6zu\n", label, position,
                cutoffAt(position), e.goodCalledSpam,
                100.0 * static_cast<double>(e.goodCalledSpam) / static_cast<double>(e.good), e.spamLetThrough,
                100.0 * static_cast<double>(e.spamLetThrough) / static_cast<double>(e.spam), trained);
}

void printHeader() {
    std::printf("%-26s %s  %6s  %14s  %14s  %6s\n", "run", "pos", "cutoff", "good as spam", "spam let in",
                "trained");
}

}  // namespace

int main() {
    std::size_t undated = 0;
    const std::vector<Message> messages = corpusInDateOrder(undated);
    std::size_t goodCount = 0;
    // Counts only the scored messages; the spam count printed below is the remainder.
    for (std::size_t i = kWarmUp; i < messages.size(); ++i) {
        goodCount += messages[i].spam ? 0 : 1;
    }
    std::printf(
        "Online run over %zu messages in Date order (%zu without a date, last), warm-up %zu trained "
        "in full, scored %zu (%zu good, %zu spam).\n",
        messages.size(), undated, kWarmUp, messages.size() - kWarmUp, goodCount,
        messages.size() - kWarmUp - goodCount);
    printHeader();
    std::size_t trained = 0;
    // One "every" run serves all seven cutoffs, because what it trains does not depend on the
    // cutoff; `trained` is the same on every row.
    const std::vector<double> every = runYarrow(messages, 0, trained);
    for (int position = 1; position <= kPositions; ++position) {
        printRow("yarrow, train every", position, errorsAt(messages, every, cutoffAt(position)), trained);
    }
    for (int position = 1; position <= kPositions; ++position) {
        // What is trained depends on the cutoff, so each position needs its own run; `trained` is
        // overwritten each time.
        const std::vector<double> mistakes = runYarrow(messages, position, trained);
        printRow("yarrow, train mistakes", position, errorsAt(messages, mistakes, cutoffAt(position)),
                 trained);
    }
    const std::optional<std::string> bogofilter = bogofilterPath();
    // Without bogofilter, the program ends after the yarrow rows and returns 0.
    if (!bogofilter) {
        std::printf("bogofilter is not installed: no comparison (scripts/install-deps bench installs it).\n");
        return 0;
    }
    const std::vector<double> bogoEvery = runBogofilter(*bogofilter, messages, 0, trained);
    for (int position = 1; position <= kPositions; ++position) {
        printRow("bogofilter, train every", position, errorsAt(messages, bogoEvery, cutoffAt(position)),
                 trained);
    }
    // The bogofilter mistakes run is made only at position 6.
    const std::vector<double> bogoMistakes = runBogofilter(*bogofilter, messages, cutoffAt(6), trained);
    printRow("bogofilter, train mistakes", 6, errorsAt(messages, bogoMistakes, cutoffAt(6)), trained);
    return 0;
}
