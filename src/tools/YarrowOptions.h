/*
 * Holds the parsed `yarrow` command line: the chosen command, the settings its options give, and
 * the message names to process, all filled by parse. The usage and help texts sit beside the
 * fields as constants for callers to print. Optional fields stay empty when their option is
 * absent, and the help text gives the user's own setting as the cutoff default.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

/// The command line of the `yarrow` command (docs/yarrow-command.md).
struct YarrowOptions {
    // kHelp doubles as the default, so a value parsed from a help request carries it without parse
    // setting it.
    enum class Command { kHelp, kClassify, kTrain, kInfo };

    // A message name of "-" means standard input; parse also adds it as the only name when
    // classify is given none.
    static constexpr const char* kStandardInput = "-";
    static constexpr const char* kUsage =
        "usage: yarrow classify [--training FILE] [--cutoff POSITION] [--pop3] [--raw] [MESSAGE...]\n"
        "       yarrow train --good|--spam [--training FILE] PATH...\n"
        "       yarrow info [--training FILE]\n"
        "       yarrow send [--kind N] MESSAGE\n"
        "       yarrow open [--print-url]\n"
        "       yarrow --help\n";
    static constexpr const char* kHelp =
        "Classifies and trains messages with Yarrow Spam Filter's engine and training.\n"
        "\n"
        "  classify   prints, for each message, its spam probability, Spam or Good by the cutoff, and\n"
        "             its name (- for standard input), separated by tabs\n"
        "  train      trains each message as good or spam and saves the training; a PATH is a message\n"
        "             file, an mbox file, a Maildir folder or a folder of message files (Control+C\n"
        "             stops and keeps what was trained)\n"
        "  info       prints each class with its distinct tokens and total count\n"
        "  send       delivers the message to the running application as the interceptor does (kind N,\n"
        "             0 = a raw POP3 retrieval, by default) and prints its answer: 2 spam, 1 good,\n"
        "             0 not processed\n"
        "  open       opens the running application's window in the browser (one already open comes\n"
        "             forward); --print-url prints its address with the access token instead\n"
        "\n"
        "  --training FILE    the training data to use instead of the user's training.dat; the user's\n"
        "                     files are then left alone\n"
        "  --cutoff POSITION  spam sensitivity 1 (50%) to 7 (99.9%); default: the user's setting\n"
        "  --pop3             messages are raw POP3 retrieval replies (status line, dot-stuffing)\n"
        "  --raw              classify also prints the classifier's own good and spam probabilities\n"
        "                     before the name\n"
        "  --good, --spam     the class that train adds the messages to\n"
        "\n"
        "MESSAGE is a file with one raw message, or - (the default) for standard input.\n"
        "Without --training, yarrow works on the user's files and does not change them while the\n"
        "application runs. Exit status: 0 done, 1 usage, 2 failure, 130 train cancelled.\n";

    // Starts as kHelp; parse sets kClassify, kTrain or kInfo from the first argument, and goes
    // back to kHelp when --help follows.
    Command command = Command::kHelp;
    // Set only by --training, which every command accepts; empty when the option was not given.
    std::optional<std::string> training;
    // Set only by --cutoff, and then always a value from 1 to 7.
    std::optional<std::int32_t> cutoff;
    // This and raw are set only by --pop3 and --raw, which parse refuses for any command but
    // classify.
    bool pop3 = false;
    bool raw = false;
    /// "good" or "spam" for train.
    std::string trainClass;
    /// Message names; "-" is standard input.
    std::vector<std::string> messages;

    /// Parses the arguments after the program name. Raises exceptions::IllegalArgumentException with a
    /// one-line reason for anything that is not a valid command line.
    static YarrowOptions parse(const std::vector<std::string>& arguments);
};

}  // namespace tools
