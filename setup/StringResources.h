#pragma once
// The texts of the setup user interface: titles, labels, button texts and messages, by string id,
// in English, German, French, Japanese and Spanish. The tables are UTF-8 and compiled in; the
// language follows the user's locale settings. A text missing from a table comes from English.
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tarnwell {

enum class Language { English, German, French, Japanese, Spanish };

struct StringEntry {
  int id;
  std::string_view text;
};

// The string ids, by name. Below 230 the historic numbering; from 230 on the texts this system added.
namespace strings {
inline constexpr int kPostgresRedshift = 102;
inline constexpr int kServerLabel = 106;
inline constexpr int kLoginTitle = 107;
inline constexpr int kOk = 108;
inline constexpr int kCancel = 109;
inline constexpr int kDataSourceNameLabel = 110;
inline constexpr int kLoginUserIdLabel = 111;
inline constexpr int kLoginPasswordLabel = 112;
inline constexpr int kAboutTitle = 113;
inline constexpr int kProductName = 114;
inline constexpr int kMakerLine = 115;
inline constexpr int kVersionLabel = 116;
inline constexpr int kServerHint = 118;
inline constexpr int kSetupTitle = 119;
inline constexpr int kAboutButton = 120;
inline constexpr int kBack = 121;
inline constexpr int kNext = 122;
inline constexpr int kFinish = 123;
inline constexpr int kIntroHeading = 125;
inline constexpr int kIntroText = 126;
inline constexpr int kDsnHeading = 127;
inline constexpr int kDsnQuestion = 128;
inline constexpr int kNameLabel = 129;
inline constexpr int kDescriptionQuestion = 130;
inline constexpr int kDescriptionLabel = 131;
inline constexpr int kAdaptedDsnLabel = 132;
inline constexpr int kKindQuestion = 133;
inline constexpr int kPortLabel = 134;
inline constexpr int kOtherOptions = 135;
inline constexpr int kAdvancedOptionsButton = 137;
inline constexpr int kDatabaseLabel = 138;
inline constexpr int kListDatabases = 139;
inline constexpr int kDatabaseQuestion = 140;
inline constexpr int kUserIdLabel = 141;
inline constexpr int kLanguageHint = 142;
inline constexpr int kQueryLogCheck = 143;
inline constexpr int kQueryLogTimeLabel = 144;
inline constexpr int kAdvancedLanguageButton = 145;
inline constexpr int kBrowse = 146;
inline constexpr int kSummaryHeading = 147;
inline constexpr int kNote64Bit = 148;
inline constexpr int kLaunch32Bit = 149;
inline constexpr int kTestTitle = 151;
inline constexpr int kTestResultsLabel = 152;
inline constexpr int kAdvancedLanguageTitle = 153;
inline constexpr int kAutoDetectCheck = 154;
inline constexpr int kLanguageExplanation = 155;
inline constexpr int kMultiByteEncodingLabel = 156;
inline constexpr int kRightsNotice = 157;
inline constexpr int kDone = 158;
inline constexpr int kTest = 159;
inline constexpr int kPasswordLabel = 160;
inline constexpr int kAdvancedOptionsTitle = 161;
inline constexpr int kSslCheck = 162;
inline constexpr int kCertificateLabel = 163;
inline constexpr int kKeyLabel = 164;
inline constexpr int kAuthorityLabel = 165;
inline constexpr int kSslExplanation = 166;
inline constexpr int kSelectKeyFile = 167;
inline constexpr int kSelectCertificateFile = 168;
inline constexpr int kSelectAuthorityFile = 169;
inline constexpr int kCertificateFiles = 170;
inline constexpr int kSystemWinLatin1 = 172;
inline constexpr int kSystemWinJapanese = 173;
inline constexpr int kSystemWinChineseSimplified = 174;
inline constexpr int kSystemWinChineseTraditional = 175;
inline constexpr int kSystemWinKorean = 176;
inline constexpr int kSystemWinArabic = 177;
inline constexpr int kSystemWinHebrew = 178;
inline constexpr int kSystemWinGreek = 179;
inline constexpr int kSystemWinCyrillic = 180;
inline constexpr int kSystemEncoding = 181;
inline constexpr int kConnectingToAdaptedDsn = 182;
inline constexpr int kDatabaseVersion = 183;
inline constexpr int kDatabaseConnectProblem = 184;
inline constexpr int kTestSucceeded = 185;
inline constexpr int kTestCancelled = 186;
inline constexpr int kTestFailed = 187;
inline constexpr int kSelectLogFile = 188;
inline constexpr int kLogFiles = 189;
inline constexpr int kAllFiles = 190;
inline constexpr int kAutoDetectSummary = 191;
inline constexpr int kYes = 192;
inline constexpr int kNo = 193;
inline constexpr int kQueryLogSummary = 194;
inline constexpr int kQueryLogFileSummary = 195;
inline constexpr int kQueryLogTimeSummary = 196;
inline constexpr int kLogFileProblem = 197;
inline constexpr int kAlreadyExistsOverwrite = 198;
inline constexpr int kInvalidDsnName = 201;
inline constexpr int kReadOnlyCheck = 208;
inline constexpr int kReadOnlySummary = 209;
inline constexpr int kAdaptedDriverVersion = 210;
inline constexpr int kServerQuestion = 211;
inline constexpr int kSslEncrypted = 212;
inline constexpr int kEncryptionMethod = 213;
inline constexpr int kCheckUpdates = 214;
inline constexpr int kUpToDate = 215;
inline constexpr int kServerProblem = 216;
inline constexpr int kContactSupport = 217;
inline constexpr int kNewVersion = 218;
inline constexpr int kDownloadFromSite = 219;
inline constexpr int kCheckConnection = 220;
inline constexpr int kOptionsLabel = 229;
inline constexpr int kPortOutOfRange = 230;
inline constexpr int kUnableToConfigure = 231;
inline constexpr int kCannotReadDsnInformation = 232;
inline constexpr int kUseSetupProgram = 233;
inline constexpr int kValueHasLineBreak = 234;
inline constexpr int kLineTooLong = 235;
inline constexpr int kPasswordNotStored = 236;
inline constexpr int kDataSourceMissing = 237;
inline constexpr int kDriverNameMissing = 238;
inline constexpr int kUnknownRequest = 239;
inline constexpr int kDataSourceNotWritten = 240;
inline constexpr int kKeyNotWritten = 241;
inline constexpr int kDataSourceNotRemoved = 242;
inline constexpr int kLoginValueTooLong = 243;
inline constexpr int kOtherDriversDataSource = 244;
inline constexpr int kAttributeInvalid = 245;
inline constexpr int kNameMissing = 246;
inline constexpr int kSetupCancelled = 247;
inline constexpr int kHostProblem = 248;
inline constexpr int kAlreadyExistsGiveYes = 249;
inline constexpr int kCommandLineInvalid = 250;
inline constexpr int kDataSourceSaved = 251;
inline constexpr int kDataSourceRemoved = 252;
inline constexpr int kTraceOn = 253;
inline constexpr int kTraceOff = 254;
inline constexpr int kDriverSettingsNotWritten = 255;
inline constexpr int kLogFileLabel = 256;
inline constexpr int kDriverRegistered = 257;
inline constexpr int kDriverNotRegistered = 258;
inline constexpr int kDriverUnregistered = 259;
inline constexpr int kDriverLibraryMissing = 260;
inline constexpr int kNoSuchChoice = 261;
inline constexpr int kDriverWasNotRegistered = 262;
inline constexpr int kAdaptedDataSourceMissing = 263;
inline constexpr int kSslModeInvalid = 264;
inline constexpr int kValueHasControlCharacter = 270;
inline constexpr int kTraceFileShared = 271;
inline constexpr int kKeyNotRead = 272;
inline constexpr int kKeysRead = 273;
inline constexpr int kSslIfOffered = 274;
inline constexpr int kSslIfDemanded = 275;
inline constexpr int kPasswordInDataSource = 276;
inline constexpr int kNotYesOrNo = 277;
inline constexpr int kDriverStillRegistered = 278;
inline constexpr int kCertificateRefused = 279;
inline constexpr int kPortRefusedAtConnect = 280;
inline constexpr int kLibraryNotLoaded = 281;
inline constexpr int kNoDriverLibrary = 282;
}  // namespace strings

// The language of a locale name such as "de_DE.UTF-8" or "fr@euro": the part before "_", "." or "@".
// "C", "POSIX" and languages without a table give English.
[[nodiscard]] Language languageFromLocaleName(std::string_view localeName) noexcept;
// The language of the messages locale: LC_ALL, else LC_MESSAGES, else LANG (the first that is set
// and not empty).
[[nodiscard]] Language currentLanguage() noexcept;

// One language's table, sorted by id.
[[nodiscard]] std::span<const StringEntry> stringTable(Language language) noexcept;
// The entry of that table only; empty when the table lacks the id.
[[nodiscard]] std::string_view findString(Language language, int id) noexcept;

// The text of `id` in `language`, else in English; empty for an id no table knows.
[[nodiscard]] std::string_view loadResourceString(Language language, int id) noexcept;
// The same in the current language.
[[nodiscard]] std::string_view loadResourceString(int id) noexcept;
// The text with its one "%s" replaced by `argument` (or with "%d" by it, for texts that take a number).
[[nodiscard]] std::string formatResourceString(Language language, int id, std::string_view argument);
// The text with each "%s" replaced by the next of `arguments`, in order (an argument's own "%s" stays).
[[nodiscard]] std::string formatResourceString(Language language, int id,
                                               std::initializer_list<std::string_view> arguments);

}  // namespace tarnwell
