#pragma once

#include <array>
#include <string_view>

// The names of the settings. Their defaults live in the template files that ship in system/
// (config.cfg, defaultuserconfig.cfg); no code supplies a default for a missing key.

namespace util::config::keys {

/// The application configuration (system/config.cfg, enciphered, read once at start-up). All strings.
namespace application {
inline constexpr std::string_view kProductName = "ProductName";
inline constexpr std::string_view kVersion = "Version";
inline constexpr std::string_view kCompanyName = "CompanyName";
inline constexpr std::string_view kContactEmail = "ContactEmail";
inline constexpr std::string_view kAutostartValue = "AutostartValue";
inline constexpr std::string_view kDonateLink = "DonateLink";

inline constexpr std::array kAll = {kProductName,  kVersion,        kCompanyName,
                                    kContactEmail, kAutostartValue, kDonateLink};
}  // namespace application

/// The user configuration (the user's copy of defaultuserconfig.cfg, saved after every change).
namespace user {
inline constexpr std::string_view kStartAutomatically = "StartAutomatically";  // boolean
inline constexpr std::string_view kShowWelcomeDialog = "ShowWelcomeDialog";    // boolean
/// Spam cutoff position 1..7; read with getInt, written with setUnsigned.
inline constexpr std::string_view kSpamSensitivity = "SpamSensitivity";
inline constexpr std::string_view kFilterEnabled = "FilterEnabled";  // boolean
inline constexpr std::string_view kNumberOfAutomaticallyClassifiedSpam =
    "NumberOfAutomaticallyClassifiedSpam";
/// The e-mail window's rectangle; x = y = -10000 marks a position never saved.
inline constexpr std::string_view kSpamDialogXPos = "SpamDialogXPos";
inline constexpr std::string_view kSpamDialogYPos = "SpamDialogYPos";
inline constexpr std::string_view kSpamDialogXSize = "SpamDialogXSize";
inline constexpr std::string_view kSpamDialogYSize = "SpamDialogYSize";
/// The Training Arena window's rectangle, as above.
inline constexpr std::string_view kTADialogXPos = "TADialogXPos";
inline constexpr std::string_view kTADialogYPos = "TADialogYPos";
inline constexpr std::string_view kTADialogXSize = "TADialogXSize";
inline constexpr std::string_view kTADialogYSize = "TADialogYSize";
inline constexpr std::string_view kDeleteTAClose = "DeleteTAClose";  // boolean
/// Index 0..7 of the kept-messages choice ("all", "no", "50", "100", "500", "1000", "5000", "10000").
inline constexpr std::string_view kKeepXEmails = "KeepXEmails";
inline constexpr std::string_view kSortOnColumn = "SortOnColumn";                // Training Arena column 0..7
inline constexpr std::string_view kSortAscending = "SortAscending";              // boolean
inline constexpr std::string_view kHotKeyOpenTAEnabled = "HotKeyOpenTAEnabled";  // boolean
inline constexpr std::string_view kHotKeyOpenTANormal = "HotKeyOpenTANormal";    // key code
inline constexpr std::string_view kHotKeyOpenTAMods =
    "HotKeyOpenTAMods";                                          // Alt 1, Control 2, Shift 4, Super 8
inline constexpr std::string_view kAskToImport = "AskToImport";  // boolean
/// Message counts; written both signed and unsigned.
inline constexpr std::string_view kTrainedOnGood = "TrainedOnGood";
inline constexpr std::string_view kTrainedOnSpam = "TrainedOnSpam";

inline constexpr std::array kAll = {kStartAutomatically,
                                    kShowWelcomeDialog,
                                    kSpamSensitivity,
                                    kFilterEnabled,
                                    kNumberOfAutomaticallyClassifiedSpam,
                                    kSpamDialogXPos,
                                    kSpamDialogYPos,
                                    kSpamDialogXSize,
                                    kSpamDialogYSize,
                                    kTADialogXPos,
                                    kTADialogYPos,
                                    kTADialogXSize,
                                    kTADialogYSize,
                                    kDeleteTAClose,
                                    kKeepXEmails,
                                    kSortOnColumn,
                                    kSortAscending,
                                    kHotKeyOpenTAEnabled,
                                    kHotKeyOpenTANormal,
                                    kHotKeyOpenTAMods,
                                    kAskToImport,
                                    kTrainedOnGood,
                                    kTrainedOnSpam};
}  // namespace user

}  // namespace util::config::keys
