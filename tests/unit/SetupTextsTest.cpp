// The setup's string tables: every id the setup uses exists in every language (Spanish lacks 210
// and reads it in English), every text is valid UTF-8, and the language follows the locale settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "setup/StringResources.h"

using namespace tarnwell;

namespace {

// Every id the setup's dialogs, messages and the about box use.
const std::vector<int> kUsedIds = {
    102, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 118, 119, 120, 121, 122, 123, 125, 126, 127, 128,
    129, 130, 131, 132, 133, 134, 135, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 151, 152,
    153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 172, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
    198, 201, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 229, 230, 231, 232, 233, 234, 235,
    236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 256, 257,
    258, 259, 260, 261, 262, 263, 264, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282};

// The lead byte sets the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3,
// 11110xxx gives 4, and anything else (a stray continuation byte or F8 and up) gives 0. For "é" =
// C3 A9: C3 >> 5 is 6, so n = 2; the lead keeps C3 & 0x1F = 3; then (3 << 6) | 0x29 = 0xE9.
bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text is refused here, before any continuation byte is
    // read.
    if (n == 0 || i + n > text.size()) return false;
    // 0x7F >> n keeps only the payload bits of the lead byte: 0x1F for n = 2, 0x0F for n = 3, 0x07
    // for n = 4.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char follow = static_cast<unsigned char>(text[i + k]);
      if ((follow & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (follow & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

// Counts code points by counting every byte that is not a continuation byte (10xxxxxx). The count
// is only meaningful for valid UTF-8, which is why the check below runs validUtf8 first.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Saves the three locale variables when constructed and restores them when destroyed, unsetting
// any that were absent at the start, so the locale tests leave the process environment as they
// found it.
class EnvironmentGuard {
 public:
  EnvironmentGuard() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      if (value) saved_[name] = value;
    }
  }
  ~EnvironmentGuard() {
    for (const char* name : kNames) {
      auto it = saved_.find(name);
      if (it == saved_.end())
        unsetenv(name);
      else
        setenv(name, it->second.c_str(), 1);
    }
  }
  // A null value unsets the variable, letting a case stand for "not set" apart from "set to
  // empty".
  static void set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::map<std::string, std::string> saved_;
};

// Every used id must have non-empty, valid UTF-8 text under 256 code points in each language; only
// Spanish 210 must be empty. The table size must also equal the used ids, so any extra entry
// fails.
TEST(SetupTexts, EveryUsedIdInEveryTableAsValidUtf8) {
  for (Language language :
       {Language::English, Language::German, Language::French, Language::Japanese, Language::Spanish}) {
    SCOPED_TRACE(static_cast<int>(language));
    for (int id : kUsedIds) {
      const std::string_view text = findString(language, id);
      // Spanish 210 is kept empty so that loading it falls back to English, as the next test
      // shows.
      if (language == Language::Spanish && id == 210) {
        EXPECT_TRUE(text.empty());
        continue;
      }
      EXPECT_FALSE(text.empty()) << "id " << id;
      EXPECT_TRUE(validUtf8(text)) << "id " << id;
      EXPECT_LT(characters(text), 256u) << "id " << id;
    }
    // Nothing beyond what the setup uses.
    EXPECT_EQ(stringTable(language).size(), kUsedIds.size() - (language == Language::Spanish ? 1 : 0));
  }
}

TEST(SetupTexts, EnglishTexts) {
  const std::map<int, std::string> expected = {
      {119, "Brimel Tarnwell DSN Configuration"},
      {184, "There was a problem connecting to the database."},
      {197, "There was a problem creating the log file."},
      {198, "%s is already a data source name. Overwrite?"},
      {201, "The DSN name you have entered is invalid."},
      {148,
       "Note: this DSN will only be visible to 64-bit applications. To create a DSN that is visible to 32-bit "
       "applications, you must use the 32-bit ODBC Administrator."},
      {182, "Attempting to connect to adapted DSN %s ..."},
      {186, "Test cancelled."},
  };
  for (const auto& [id, text] : expected) EXPECT_EQ(loadResourceString(Language::English, id), text) << id;
  EXPECT_EQ(formatResourceString(Language::English, 198, "Sales"), "Sales is already a data source name. Overwrite?");
  // Several arguments fill the "%s" in turn; one that holds "%s" itself stays as it is.
  EXPECT_EQ(formatResourceString(Language::English, 277, {"Redshift=%s", "No"}),
            "Redshift=%s is neither Yes nor No: the driver reads it as No.");
}

// A missing entry is read from the English table. An id absent from every table gives the empty
// string.
TEST(SetupTexts, MissingEntriesComeFromEnglish) {
  EXPECT_EQ(loadResourceString(Language::Spanish, 210), "Adapted driver version:");
  EXPECT_EQ(loadResourceString(Language::Spanish, 192), "Sí");
  EXPECT_EQ(loadResourceString(Language::German, 192), "Ja");
  EXPECT_EQ(loadResourceString(Language::Japanese, 99999), "");
}

// The language is taken from the part before "_", "." or "@" and compared without regard to case
// ("DE_de" gives German). A three-letter "deu" is not matched. Unsupported languages, "C", "POSIX"
// and the empty name all give English.
TEST(SetupTexts, LanguageOfALocaleName) {
  const std::map<std::string, Language> cases = {
      {"es_MX.UTF-8", Language::Spanish},  {"es", Language::Spanish},      {"it_IT.UTF-8", Language::English},
      {"de_DE@euro", Language::German},    {"fr.UTF-8", Language::French}, {"fr_CA", Language::French},
      {"ja_JP.eucJP", Language::Japanese}, {"C", Language::English},       {"POSIX", Language::English},
      {"C.UTF-8", Language::English},      {"", Language::English},        {"en_GB", Language::English},
      {"DE_de", Language::German},         {"deu", Language::English},
  };
  for (const auto& [name, language] : cases) EXPECT_EQ(languageFromLocaleName(name), language) << name;
}

// LC_ALL is consulted first, then LC_MESSAGES, then LANG. An empty value counts as unset, so LANG
// decides when both others are "". "C" in LC_ALL settles on English although LC_MESSAGES is
// French.
TEST(SetupTexts, LanguageFollowsLcAllThenLcMessagesThenLang) {
  // The guard is declared first so it restores the environment after every case, including the
  // final Spanish check.
  EnvironmentGuard guard;
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  };
  for (const Case& c :
       {Case{nullptr, nullptr, "es_MX.UTF-8", Language::Spanish},
        Case{nullptr, nullptr, "it_IT.UTF-8", Language::English},
        Case{nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", Language::French},
        Case{"ja_JP.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", Language::Japanese},
        Case{"", "", "de_DE.UTF-8", Language::German}, Case{"C", "fr_FR.UTF-8", nullptr, Language::English},
        Case{nullptr, nullptr, nullptr, Language::English}}) {
    EnvironmentGuard::set("LC_ALL", c.lcAll);
    EnvironmentGuard::set("LC_MESSAGES", c.lcMessages);
    EnvironmentGuard::set("LANG", c.lang);
    EXPECT_EQ(currentLanguage(), c.expected);
  }
  EnvironmentGuard::set("LC_ALL", nullptr);
  EnvironmentGuard::set("LC_MESSAGES", nullptr);
  // The one-argument loadResourceString uses currentLanguage, so with only LANG set to es_MX it
  // returns the Spanish text.
  EnvironmentGuard::set("LANG", "es_MX.UTF-8");
  EXPECT_EQ(loadResourceString(201), "El nombre de DSN que ha escrito no es válido.");
}

}  // namespace
