/*
 * Exercises XMLConfigImpl over an in-memory file system, with a recording assertion handler whose
 * reports the tests read, so DEBUG_ASSERT failures are checked rather than ending the run.
 * Observers record each notification's sender and state, which lets tests check the order of
 * kChanged and kSaved and that failures notify no one. Failures are compared by their full what()
 * text, so the prefixes and wrapper messages are pinned down exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MemoryFileSystem.h"
#include "support/RecordingAssertionHandler.h"
#include "support/config/KeyDoesNotExistException.h"
#include "support/config/XMLConfigImpl.h"
#include "support/debug/AssertionHandler.h"
#include "support/exceptions/Exceptions.h"

namespace {

using exceptions::KeyDoesNotExistException;
using util::config::Config;
using util::config::XMLConfigImpl;

// The system error text that the XML wrapper appends to several failures in these tests.
const std::string kInvalidArgument = "System error message: Invalid argument. Error code: 22.";
const std::string kPath = "/home/u/.local/share/cfg/defaultuserconfig.cfg";
// Three settings with a declaration and two-space indentation; getText() reproduces it byte for
// byte, which many tests compare against.
const std::string kSettings =
    "<?xml version=\"1.0\"?>\n<UserConfig>\n  <FilterEnabled>1</FilterEnabled>\n  <Name>Yarrow</Name>\n"
    "  <Count>-7</Count>\n</UserConfig>\n";

// Remembers, per notification, who notified and in which state.
class StateRecorder : public util::observer::Observer {
  public:
    // A notifier that is not a Config makes the reference dynamic_cast throw.
    void update(util::observer::Observable& notifier) override {
        notifiers.push_back(&notifier);
        states.push_back(dynamic_cast<Config&>(notifier).getState());
    }
    std::vector<util::observer::Observable*> notifiers;
    std::vector<int> states;
};

class XMLConfigImplTest : public testing::Test {
  protected:
    // Each test starts with the settings file at kPath.
    XMLConfigImplTest() { files.put(kPath, kSettings); }

    // The assertion texts' "Message: " lines, in order.
    std::vector<std::string> assertedExpressions() const {
        std::vector<std::string> expressions;
        for (const std::string& report : assertions.reports) {
            // 9 is the length of "Message: "; the expression runs to the end of that line.
            const std::size_t start = report.find("Message: ") + 9;
            expressions.push_back(report.substr(start, report.find('\n', start) - start));
        }
        return expressions;
    }

    testsupport::RecordingAssertionHandler assertions;
    // Declared after the handler it is given, so it is constructed after it and destroyed before
    // it.
    debug::AssertionHandlerInitializer installer{assertions};
    testsupport::MemoryFileSystem files;
};

// Runs the operation and returns the text of the expected exception type, or "no failure"; other
// exception types propagate and fail the test.
template <typename ExceptionType, typename Operation>
std::string failureOf(Operation operation) {
    try {
        operation();
    } catch (const ExceptionType& e) {
        return e.what();
    }
    return "no failure";
}

// The wrapper's load error: the caller's prefix, a fixed heading, the parser report, then the
// system error.
std::string loadFailure(const std::string& prefix, const std::string& report) {
    return prefix + "Error when loading the XML document from the memory.\n\n" + report + "\n\n" +
           kInvalidArgument;
}

// Both modes must give the same document, the unchanged state and no assertions.
TEST_F(XMLConfigImplTest, BuildsFromAFileOrFromTextAndStartsUnchanged) {
    XMLConfigImpl fromFile(kPath, XMLConfigImpl::kSourceIsPath, files, files);
    XMLConfigImpl fromText(kSettings, XMLConfigImpl::kSourceIsText, files, files);
    for (const XMLConfigImpl* config : {&fromFile, &fromText}) {
        EXPECT_EQ(config->getState(), Config::kUnchanged);
        EXPECT_EQ(config->size(), 3u);
        EXPECT_EQ(config->getString("Name"), "Yarrow");
        EXPECT_EQ(config->getText(), kSettings);
    }
    EXPECT_TRUE(assertions.reports.empty());
}

TEST_F(XMLConfigImplTest, AnUnknownModeAssertsAndLeavesAConfigurationWithoutRoot) {
    // Mode 2 is neither constant.
    XMLConfigImpl config(kSettings, 2, files, files);
    EXPECT_EQ(assertedExpressions(), std::vector<std::string>{"false"});
    EXPECT_EQ(config.size(), 0u);
    EXPECT_FALSE(config.isDefined("Name"));
    // With no root, setting asserts in _root and the lookup failure is raised with kRootPrefix;
    // the state stays kUnchanged.
    EXPECT_EQ(failureOf<exceptions::XMLConfigException>([&] { config.setString("Name", "x"); }),
              std::string(XMLConfigImpl::kRootPrefix) + "Error when getting the node from the nodelist.\n\n" +
                  kInvalidArgument);
    EXPECT_EQ(assertedExpressions(), (std::vector<std::string>{"false", "nodeList.getLength() == 1"}));
    EXPECT_EQ(config.getState(), Config::kUnchanged);
}

TEST_F(XMLConfigImplTest, LoadingReplacesTheSettingsMarksThemChangedAndNotifies) {
    XMLConfigImpl config(kSettings, XMLConfigImpl::kSourceIsText, files, files);
    StateRecorder recorder;
    config.addObserver(recorder);

    // Replaces the whole document; earlier keys such as Name disappear.
    config.loadFromText("<Other><Only>1</Only></Other>");
    EXPECT_EQ(config.size(), 1u);
    EXPECT_FALSE(config.isDefined("Name"));
    EXPECT_EQ(recorder.states, std::vector<int>{Config::kChanged});
    // The observer is told which configuration changed.
    EXPECT_EQ(recorder.notifiers, std::vector<util::observer::Observable*>{&config});

    config.loadFromFile(kPath);
    EXPECT_EQ(config.getString("Name"), "Yarrow");
    config.save("");  // the path loaded last is where save("") writes
    EXPECT_EQ(files.saves, 1);
    // Each load notifies kChanged; the save adds kSaved.
    EXPECT_EQ(recorder.states, (std::vector<int>{Config::kChanged, Config::kChanged, Config::kSaved}));
}

// Three failing loads, from bad text, a bad file and a missing file; none may alter the document,
// the state or the remembered path, or notify.
TEST_F(XMLConfigImplTest, AFailedLoadChangesNothing) {
    files.put("/broken.cfg", "<UserConfig>\n  <Name>x</Nam>\n</UserConfig>");
    XMLConfigImpl config(kPath, XMLConfigImpl::kSourceIsPath, files, files);
    StateRecorder recorder;
    config.addObserver(recorder);

    // The parser report gives its error code, line and row, and the offending line.
    EXPECT_EQ(failureOf<exceptions::XMLConfigException>([&] { config.loadFromText("<UserConfig>"); }),
              loadFailure(std::string(XMLConfigImpl::kLoadFromTextPrefix),
                          "Error Code: 14\nLine: 1\nRow: 12\nDescription: Start-end tags mismatch\n"
                          "Error line: <UserConfig>\n"));
    EXPECT_EQ(failureOf<exceptions::XMLConfigException>([&] { config.loadFromFile("/broken.cfg"); }),
              loadFailure(std::string(XMLConfigImpl::kLoadFromFilePrefix),
                          "Error Code: 14\nLine: 2\nRow: 12\nDescription: Start-end tags mismatch\n"
                          "Error line:   <Name>x</Nam>\n"));
    // The loader's own failure passes as it is.
    EXPECT_EQ(failureOf<exceptions::LoadFileException>([&] { config.loadFromFile("/missing.cfg"); }),
              "An error occurred when trying to open the file for reading.\nFilename: '/missing.cfg'.");

    EXPECT_EQ(config.getText(), kSettings);
    EXPECT_EQ(config.getState(), Config::kUnchanged);
    EXPECT_TRUE(recorder.states.empty());
    // save("") still writes to kPath, so the failed file load did not replace the remembered path.
    config.save("");
    EXPECT_EQ(files.text(kPath), kSettings);
    // The broken file itself was not overwritten.
    EXPECT_EQ(files.text("/broken.cfg"), "<UserConfig>\n  <Name>x</Nam>\n</UserConfig>");
}

TEST_F(XMLConfigImplTest, ReloadReadsTheFileAgain) {
    XMLConfigImpl config(kPath, XMLConfigImpl::kSourceIsPath, files, files);
    // The file changes underneath; reload must read the new bytes.
    files.put(kPath, "<UserConfig><Name>Changed</Name></UserConfig>");
    config.reload();
    EXPECT_EQ(config.getString("Name"), "Changed");
    // A reload counts as a change.
    EXPECT_EQ(config.getState(), Config::kChanged);

    XMLConfigImpl fromText(kSettings, XMLConfigImpl::kSourceIsText, files, files);
    // A configuration built from text has no path to reload from.
    EXPECT_EQ(failureOf<exceptions::XMLConfigException>([&] { fromText.reload(); }),
              "An XML config exception occured when building xml from file.\n"
              "The configuration was built from text and has no file.");
}

TEST_F(XMLConfigImplTest, AMissingKeyRaisesKeyDoesNotExistWithItsShortAndFullText) {
    const XMLConfigImpl config(kSettings, XMLConfigImpl::kSourceIsText, files, files);
    // Names that are no element names are never defined and never reach the XPath query.
    for (const std::string key : {"Missing", "filterenabled", "", "a b", "*", "UserConfig/Name", "Name|*"}) {
        try {
            // getInt goes through getString, so a missing key raises before any number parsing.
            config.getInt(key);
            ADD_FAILURE() << key;
        } catch (const KeyDoesNotExistException& e) {
            const std::string shortText =
                "An error occured when tried to get a non-existsing key. Key: '" + key + "'";
            EXPECT_EQ(e.shortText(), shortText);
            // The configuration text is empty, so the full text ends right after its heading.
            EXPECT_EQ(std::string(e.what()), shortText + "\n\nConfiguration text:\n");
        }
        EXPECT_FALSE(config.isDefined(key)) << key;
        // Both typed and plain getters fail; KeyDoesNotExistException derives from
        // ConfigException.
        EXPECT_THROW(config.getBool(key), exceptions::ConfigException) << key;
        EXPECT_THROW(config.getString(key), exceptions::ConfigException) << key;
    }
}

TEST_F(XMLConfigImplTest, TypedGettersConvertTheText) {
    // <Empty/> gives an empty string, which reads as a string but fails as a number.
    const XMLConfigImpl config(
        "<c><Neg>-7</Neg><Big>9223372036854775807</Big><On>true</On><Off>0</Off><Word>maybe</Word><Empty/></"
        "c>",
        XMLConfigImpl::kSourceIsText, files, files);
    EXPECT_EQ(config.getInt("Neg"), -7);
    EXPECT_EQ(config.getInt64("Big"), 9223372036854775807);
    EXPECT_TRUE(config.getBool("On"));
    EXPECT_FALSE(config.getBool("Off"));
    EXPECT_EQ(config.getString("Empty"), "");
    EXPECT_EQ(failureOf<exceptions::NumberFormatException>([&] { config.getUnsigned("Neg"); }),
              "Error converting [-7] to a number. The number is too small.");
    // The int64 maximum fits getInt64 but not getInt's 32-bit range.
    EXPECT_EQ(failureOf<exceptions::NumberFormatException>([&] { config.getInt("Big"); }),
              "Error converting [9223372036854775807] to a number. The number is too large.");
    EXPECT_EQ(failureOf<exceptions::NumberFormatException>([&] { config.getInt("Empty"); }),
              "The empty string cannot be parsed into an integer");
    EXPECT_EQ(failureOf<exceptions::NumberFormatException>([&] { config.getBool("Word"); }),
              "Error when getting a boolean key: Word is not a boolean. ");
}

TEST_F(XMLConfigImplTest, SettersWriteDecimalAndOneOrZeroInPlaceOrAsTheLastSetting) {
    XMLConfigImpl config(kSettings, XMLConfigImpl::kSourceIsText, files, files);
    // Existing keys are changed in place; new ones follow as the last settings, in order of
    // setting.
    config.setBool("FilterEnabled", false);
    config.setInt("Count", -2147483647 - 1);
    config.setUnsigned("Unsigned", 4294967295u);
    config.setInt64("Wide", -9223372036854775807 - 1);
    config.setBool("On", true);
    config.setString("Text", "a < b & \"c\"");
    // New elements are indented like the existing ones, and < and & are escaped in text while
    // quotes are not.
    EXPECT_EQ(
        config.getText(),
        "<?xml version=\"1.0\"?>\n<UserConfig>\n  <FilterEnabled>0</FilterEnabled>\n  <Name>Yarrow</Name>\n"
        "  <Count>-2147483648</Count>\n  <Unsigned>4294967295</Unsigned>\n"
        "  <Wide>-9223372036854775808</Wide>\n  <On>1</On>\n  <Text>a &lt; b &amp; \"c\"</Text>\n"
        "</UserConfig>\n");
    EXPECT_EQ(config.size(), 7u);
    EXPECT_TRUE(config.isDefined("Text"));
    // Escaped on write, unescaped on read.
    EXPECT_EQ(config.getString("Text"), "a < b & \"c\"");
}

TEST_F(XMLConfigImplTest, SettingTheTextAKeyHasChangesNothing) {
    XMLConfigImpl config("<c><Flag>1</Flag><Spelled>true</Spelled></c>", XMLConfigImpl::kSourceIsText, files,
                         files);
    StateRecorder recorder;
    config.addObserver(recorder);
    // Both write "1" over "1", so neither counts as a change.
    config.setBool("Flag", true);
    config.setString("Flag", "1");
    EXPECT_EQ(config.getState(), Config::kUnchanged);
    EXPECT_TRUE(recorder.states.empty());

    config.setBool("Spelled", true);  // "true" is not the text "1": byte for byte
    config.setInt("New", 0);
    EXPECT_EQ(config.getString("Spelled"), "1");
    // One notification each for the rewrite and the new key.
    EXPECT_EQ(recorder.states, (std::vector<int>{Config::kChanged, Config::kChanged}));
}

TEST_F(XMLConfigImplTest, AFailedSetChangesNothing) {
    XMLConfigImpl config(kSettings, XMLConfigImpl::kSourceIsText, files, files);
    StateRecorder recorder;
    config.addObserver(recorder);
    const std::string illegal =
        "System error message: Invalid or incomplete multibyte or wide character. Error code: 84.";

    // A name with a space is no element name; the failure comes from creating the node.
    EXPECT_EQ(failureOf<exceptions::XMLConfigException>([&] { config.setInt("Two words", 1); }),
              "An XML config exception occured when setting the value of a key: Two words with the text: 1.\n"
              "Could not create the XML node 'Two words' in the namespace URI ''.\n\n" +
                  kInvalidArgument);
    // An embedded NUL fails in setText for an existing key and for a new one; for Fresh the
    // appended element must be removed again.
    for (const std::string key : {"Name", "Fresh"}) {
        EXPECT_EQ(
            failureOf<exceptions::XMLConfigException>([&] { config.setString(key, std::string("a\0b", 3)); }),
            "An XML config exception occured when setting the value of a key: " + key +
                " with the text: a\\x00b.\nError when setting the text of an element. Text: a\\x00b\n\n" +
                illegal);
    }
    // No trace of the failed sets remains: text, state and observers are untouched.
    EXPECT_EQ(config.getText(), kSettings);
    EXPECT_EQ(config.getState(), Config::kUnchanged);
    EXPECT_TRUE(recorder.states.empty());
}

TEST_F(XMLConfigImplTest, AKeyHeldTwiceIsNotDefinedButIsReadAndWrittenInItsFirstSetting) {
    XMLConfigImpl config("<c><Twice>1</Twice><Twice>2</Twice></c>", XMLConfigImpl::kSourceIsText, files,
                         files);
    // Two matches: not defined, yet readable through the first, with one assertion from _find.
    EXPECT_FALSE(config.isDefined("Twice"));
    EXPECT_EQ(config.getInt("Twice"), 1);
    EXPECT_EQ(assertedExpressions(), std::vector<std::string>{"nodeList.getLength() == 1"});

    // Written into the first setting, so the read sees 3 and no third element appears.
    config.setInt("Twice", 3);
    EXPECT_EQ(config.getInt("Twice"), 3);
    EXPECT_EQ(config.size(), 2u);
    // remove skips a key that is not defined, so both settings stay.
    config.remove("Twice");
    EXPECT_EQ(config.size(), 2u);
}

TEST_F(XMLConfigImplTest, RemoveTakesOutADefinedKeyAndNotifies) {
    XMLConfigImpl config(kSettings, XMLConfigImpl::kSourceIsText, files, files);
    StateRecorder recorder;
    config.addObserver(recorder);
    // Removing a missing key is silent.
    config.remove("Missing");
    EXPECT_EQ(config.getState(), Config::kUnchanged);
    EXPECT_TRUE(recorder.states.empty());

    config.remove("Name");
    EXPECT_FALSE(config.isDefined("Name"));
    EXPECT_EQ(config.size(), 2u);
    EXPECT_EQ(recorder.states, std::vector<int>{Config::kChanged});
    // The removed element leaves no blank line behind.
    EXPECT_EQ(
        config.getText(),
        "<?xml version=\"1.0\"?>\n<UserConfig>\n  <FilterEnabled>1</FilterEnabled>\n  <Count>-7</Count>\n"
        "</UserConfig>\n");
}

TEST_F(XMLConfigImplTest, SaveWritesTheWholeTextToTheLoadedOrTheGivenPath) {
    XMLConfigImpl config(kPath, XMLConfigImpl::kSourceIsPath, files, files);
    StateRecorder recorder;
    config.addObserver(recorder);
    config.setString("Name", "Mine");
    // Saving elsewhere does not move the remembered path.
    config.save("/backup.cfg");
    config.setString("Name", "Later");
    // Goes back to kPath, the path given at construction.
    config.save("");

    EXPECT_EQ(files.text("/backup.cfg"),
              "<?xml version=\"1.0\"?>\n<UserConfig>\n  <FilterEnabled>1</FilterEnabled>\n"
              "  <Name>Mine</Name>\n  <Count>-7</Count>\n</UserConfig>\n");
    EXPECT_EQ(files.text(kPath), config.getText());
    EXPECT_EQ(config.getState(), Config::kSaved);
    // Every change and every save is reported, in order.
    EXPECT_EQ(recorder.states,
              (std::vector<int>{Config::kChanged, Config::kSaved, Config::kChanged, Config::kSaved}));

    XMLConfigImpl fromText(kSettings, XMLConfigImpl::kSourceIsText, files, files);
    // The empty path appears in the prefix as "file: .".
    EXPECT_EQ(failureOf<exceptions::XMLConfigException>([&] { fromText.save(""); }),
              "An XML config exception occured when saving the config to file: .\n"
              "The configuration was built from text and has no file.");
}

TEST_F(XMLConfigImplTest, AFailedSaveKeepsTheChangeForTheNextSave) {
    XMLConfigImpl config(kPath, XMLConfigImpl::kSourceIsPath, files, files);
    StateRecorder recorder;
    // The change happens before the observer is added, so the recorder sees only what save
    // reports.
    config.setString("Name", "Kept");
    config.addObserver(recorder);
    files.failingPaths.insert(kPath);

    // The saver's own exception passes unwrapped.
    EXPECT_EQ(failureOf<exceptions::SaveFileException>([&] { config.save(""); }),
              "An error occurred when trying to open the file for writing.\nFilename: '" + kPath + "'.");
    // A failed save keeps kChanged, notifies nobody and leaves the file as loaded.
    EXPECT_EQ(config.getState(), Config::kChanged);
    EXPECT_TRUE(recorder.states.empty());
    EXPECT_EQ(files.text(kPath), kSettings);

    files.failingPaths.clear();
    config.save("");
    // A fresh configuration over the saved file shows the kept change arrived.
    XMLConfigImpl reread(kPath, XMLConfigImpl::kSourceIsPath, files, files);
    EXPECT_EQ(reread.getString("Name"), "Kept");
}

TEST_F(XMLConfigImplTest, EveryTypeReadsBackAfterASaveAndALoad) {
    XMLConfigImpl config(kPath, XMLConfigImpl::kSourceIsPath, files, files);
    config.setInt("I", -12);
    config.setUnsigned("U", 4000000000u);
    config.setInt64("L", 1234567890123);
    config.setBool("B", false);
    // Surrounding spaces, CR LF, markup characters and non-ASCII bytes must all survive
    // serialisation and parsing.
    config.setString("S", "  line one\r\nline two <&> \xC3\xA9 ");
    // A text of only white space must not be dropped.
    config.setString("Blank", " ");
    config.save("");

    const XMLConfigImpl reread(kPath, XMLConfigImpl::kSourceIsPath, files, files);
    EXPECT_EQ(reread.getInt("I"), -12);
    EXPECT_EQ(reread.getUnsigned("U"), 4000000000u);
    EXPECT_EQ(reread.getInt64("L"), 1234567890123);
    EXPECT_FALSE(reread.getBool("B"));
    EXPECT_EQ(reread.getString("S"), "  line one\r\nline two <&> \xC3\xA9 ");
    EXPECT_EQ(reread.getString("Blank"), " ");
    // Re-serialising the reread document gives the same text.
    EXPECT_EQ(reread.getText(), config.getText());
}

TEST_F(XMLConfigImplTest, TheUnsupportedOperationsOnlyAssert) {
    XMLConfigImpl config(kSettings, XMLConfigImpl::kSourceIsText, files, files);
    StateRecorder recorder;
    config.addObserver(recorder);
    // Each records one "false" assertion and changes nothing.
    config.unsupportedFirst();
    config.unsupportedSecond();
    EXPECT_EQ(assertedExpressions(), (std::vector<std::string>{"false", "false"}));
    EXPECT_EQ(config.getText(), kSettings);
    EXPECT_TRUE(recorder.states.empty());
}

}  // namespace
