// The update check against a TLS server of the test's own on 127.0.0.1, with a certificate
// authority made for the run: what each answer means, the request as it arrives, and that an
// unverified, silent or endless server ends in the connection-problem answer within the time
// limits without the request ever reaching an unverified peer.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/settings/HostInfo.h"
#include "harness/OdbcSandbox.h"
#include "harness/TlsTestServer.h"
#include "setup/SoapResult.h"
#include "setup/UpdateCheck.h"

using namespace tarnwell;
using tarnwell::test::TestCertificate;
using tarnwell::test::TestCertificateAuthority;
using tarnwell::test::TlsServerMode;
using tarnwell::test::TlsTestServer;

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The XML Schema instance namespace in which parseEnvelope looks up each field's type attribute; a
// type attribute counts only when its prefix is bound to exactly this URI, whatever that prefix
// is.
constexpr const char* kXsiNamespace = "http://www.w3.org/1999/XMLSchema-instance";
// Envelope and Body are accepted by isElement only in this namespace, so the request may use any
// prefix for it but no other URI.
constexpr const char* kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
// Environment variable that turns a run of this program into the child: its presence registers
// UpdateChild.Run, and its value, "settings" or "check", decides whether childBody also runs the
// check.
constexpr const char* kChildSwitch = "TARNWELL_UPDATE_CHILD";

// Limits no exchange with a server that answers comes near, however slow the machine: a case that
// shows one limit at work makes only that one short, so that it ends the exchange the server never
// finishes, and nothing else ends one that it does. The whole exchange's limit also covers the
// handshake and the request, which must reach the server first: it keeps seconds of room for them.
constexpr UpdateTimeLimits kTestLimits{milliseconds(60000), milliseconds(60000), milliseconds(60000),
                                       milliseconds(120000)};
// Only the handshake limit is cut, to 400 ms; the SilentServer row expects that number in the
// detail, and the other limits stay at a minute or more so none of them can end the exchange
// first.
constexpr UpdateTimeLimits withShortHandshake() {
  UpdateTimeLimits limits = kTestLimits;
  limits.handshake = milliseconds(400);
  return limits;
}
// Only the wait for reply bytes is cut, to 400 ms, for a server that goes quiet after reading the
// request; the detail is expected to name 400 ms.
constexpr UpdateTimeLimits withShortRead() {
  UpdateTimeLimits limits = kTestLimits;
  limits.read = milliseconds(400);
  return limits;
}
// Only the whole exchange is cut, to 3 s: a trickling server keeps every single read alive, so
// this limit alone can end it, and the detail is expected to say 3 s.
constexpr UpdateTimeLimits withShortTotal() {
  UpdateTimeLimits limits = kTestLimits;
  limits.total = milliseconds(3000);
  return limits;
}

// ---- Reading what was sent ---------------------------------------------------------------------

struct SentElement {
  // The element's local name without its prefix, as libxml reports it.
  std::string name;
  // The xsi:type value as written, such as xsd:int, or empty when the field has no type attribute
  // in that namespace.
  std::string type;
  // All text content of the element, with entities and character references already resolved by
  // the parser.
  std::string text;
};

// xmlNodeGetContent hands back a new string that must be released with xmlFree; a null result
// becomes an empty string, so callers never check for null.
std::string nodeText(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

// Text, comment and other non-element nodes are skipped, so white space between fields does not
// count toward the sizes checked in parseEnvelope.
std::vector<xmlNode*> elementChildren(xmlNode* parent) {
  std::vector<xmlNode*> children;
  for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) children.push_back(child);
  }
  return children;
}

// Compares the local name and the namespace URI, never the prefix, so SOAP-ENV:Body and soap:Body
// both match; an element in no namespace never matches.
bool isElement(xmlNode* node, const char* name, const char* namespaceHref) {
  return node != nullptr && xmlStrcmp(node->name, BAD_CAST name) == 0 && node->ns != nullptr &&
         xmlStrcmp(node->ns->href, BAD_CAST namespaceHref) == 0;
}

// The fields inside the method element of an envelope, parsed by a strict XML parser; nullopt (with
// a failure recorded) when the envelope is not well-formed or not shaped as a SOAP call.
std::optional<std::vector<SentElement>> parseEnvelope(const std::string& envelope) {
  // The unique_ptr frees the document on every return path. XML_PARSE_NONET keeps the parser off
  // the network, and the NOERROR and NOWARNING flags stop libxml printing; a malformed text still
  // yields a null document.
  const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(envelope.data(), static_cast<int>(envelope.size()), "request.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      &xmlFreeDoc);
  // A null document means the text is not well-formed; the failure is recorded here, and the
  // caller only skips its field checks.
  if (!doc) {
    ADD_FAILURE() << "not well-formed XML: " << envelope;
    return std::nullopt;
  }
  // EXPECT_STREQ compares exactly, so the declaration must say utf-8 in lower case; UTF-8 in
  // capitals, or no encoding at all, which leaves the pointer null, fails.
  EXPECT_STREQ(reinterpret_cast<const char*>(doc->encoding), "utf-8");
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!isElement(root, "Envelope", kSoapEnvelopeNamespace)) {
    ADD_FAILURE() << "no SOAP envelope: " << envelope;
    return std::nullopt;
  }
  const auto bodies = elementChildren(root);
  // Exactly one element may sit under the envelope, and it must be the Body, so a request carrying
  // a SOAP Header fails here.
  if (bodies.size() != 1 || !isElement(bodies[0], "Body", kSoapEnvelopeNamespace)) {
    ADD_FAILURE() << "no single SOAP body: " << envelope;
    return std::nullopt;
  }
  const auto methods = elementChildren(bodies[0]);
  // The method element must be the Body's only element child, with the name and namespace from
  // updateMethodName and updateNamespace, copied into std::string to give libxml NUL-terminated
  // strings.
  if (methods.size() != 1 ||
      !isElement(methods[0], std::string(updateMethodName).c_str(), std::string(updateNamespace).c_str())) {
    ADD_FAILURE() << "no single method element: " << envelope;
    return std::nullopt;
  }
  std::vector<SentElement> fields;
  // Each element child of the method becomes one SentElement in document order, so a field out of
  // place shows up as a name mismatch in expectFields.
  for (xmlNode* field : elementChildren(methods[0])) {
    // Only a type attribute in the XML Schema instance namespace is read; a type in another
    // namespace or in none comes back null and is recorded as empty.
    xmlChar* type = xmlGetNsProp(field, BAD_CAST "type", BAD_CAST kXsiNamespace);
    // The type text is copied into the new SentElement before xmlFree releases it below.
    fields.push_back({reinterpret_cast<const char*>(field->name), type != nullptr ? reinterpret_cast<char*>(type) : "",
                      nodeText(field)});
    xmlFree(type);
  }
  return fields;
}

// The fields a request should arrive with, in the body's order.
std::vector<SentElement> expectedFields(const UpdateRequest& request) {
  // productID and currentVersion are always expected first, with their XSD types; the optional
  // fields follow only when set.
  std::vector<SentElement> fields{{"productID", "xsd:int", std::to_string(request.productId)},
                                  {"currentVersion", "xsd:string", request.currentVersion}};
  // Pointers to the request's optional members, in the order the body must carry them; the order
  // of this table is itself part of the expectation.
  const std::pair<const char*, const std::optional<std::string>*> optional[] = {
      {"architecture", &request.architecture}, {"osVersion", &request.osVersion},
      {"appName", &request.appName},           {"appVersion", &request.appVersion},
      {"operation", &request.operation},       {"compatibility", &request.compatibility},
      {"checksum", &request.checksum}};
  // An unset optional is left out entirely, while one that is set but empty, such as appVersion in
  // awkwardRequest, still gives a field with empty text.
  for (const auto& [name, value] : optional) {
    if (*value) fields.push_back({name, "xsd:string", **value});
  }
  return fields;
}

// ASSERT_EQ leaves this function when the counts differ, so the loop below never indexes past the
// shorter list.
void expectFields(const std::vector<SentElement>& actual, const std::vector<SentElement>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].name, expected[i].name) << "field " << i;
    EXPECT_EQ(actual[i].type, expected[i].type) << expected[i].name;
    EXPECT_EQ(actual[i].text, expected[i].text) << expected[i].name;
  }
}

// Checks a request as the server received it: request line, headers, and a body of exactly the
// announced length holding the request's fields in order.
void expectRequestAsSent(const std::string& raw, const std::string& hostHeader, const UpdateRequest& request) {
  // The blank line ends the headers, and every byte after it is taken as the body, so
  // Content-Length is checked against exactly those bytes.
  const auto headerEnd = raw.find("\r\n\r\n");
  ASSERT_NE(headerEnd, std::string::npos) << raw;
  const std::string body = raw.substr(headerEnd + 4);
  std::vector<std::string> lines;
  // Each header line ends at the next CRLF, the last at headerEnd, and pos then skips the two CRLF
  // bytes; for "POST ...\r\nHost: x\r\n\r\n" this gives the lines "POST ..." and "Host: x".
  for (std::size_t pos = 0; pos < headerEnd;) {
    const auto end = std::min(raw.find("\r\n", pos), headerEnd);
    lines.push_back(raw.substr(pos, end - pos));
    pos = end + 2;
  }
  ASSERT_FALSE(lines.empty());
  // The request line must name the CheckUpdates.php path and HTTP/1.1 exactly.
  EXPECT_EQ(lines[0], "POST /CheckUpdates.php HTTP/1.1");
  std::map<std::string, std::string> headers;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // A header splits at its first colon-space, and a line without one stops the check; emplace
    // fails on a repeated name, so each header may appear only once.
    const auto colon = lines[i].find(": ");
    ASSERT_NE(colon, std::string::npos) << lines[i];
    EXPECT_TRUE(headers.emplace(lines[i].substr(0, colon), lines[i].substr(colon + 2)).second) << lines[i];
  }
  // operator[] yields an empty value for a missing header, so an absent header fails as a mismatch
  // instead of as an error.
  EXPECT_EQ(headers["Host"], hostHeader);
  EXPECT_EQ(headers["SOAPAction"], "/CheckUpdates.php");
  EXPECT_EQ(headers["Content-Type"], "text/xml; charset=utf-8");
  EXPECT_EQ(headers["Connection"], "close");
  // The announced length must equal the bytes after the blank line, so a body that is too long or
  // too short fails here.
  EXPECT_EQ(headers["Content-Length"], std::to_string(body.size()));
  // rfind from position 0 only tests whether the body begins with this exact declaration.
  EXPECT_EQ(body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << body;
  // Fields are compared only when the envelope parsed; otherwise parseEnvelope has already
  // recorded why.
  if (const auto fields = parseEnvelope(body)) expectFields(*fields, expectedFields(request));
}

// A request whose values need escaping, as a program name or an OS text may.
UpdateRequest awkwardRequest() {
  // productId keeps its default, which the envelope test below expects to be sent as 10.
  UpdateRequest request;
  request.currentVersion = "1.0.0.1";
  request.architecture = "x86_64";
  // Angle brackets, an ampersand and double quotes must survive escaping and come back unchanged
  // from the strict parser.
  request.osVersion = "Linux 6.1.0-<custom> & \"more\"";
  // Mixes bytes above ASCII with an apostrophe and angle brackets in one value.
  request.appName = "r\xC3\xA9port's <tool>";
  // Set but empty: the field is still sent, with empty text, unlike an unset optional.
  request.appVersion = "";
  request.operation = "1";
  request.compatibility = "unixODBC";
  // Computed after every other field is set, so it is taken from the request exactly as it will be
  // sent.
  request.checksum = requestChecksum(request);
  return request;
}

// ---- Replies -------------------------------------------------------------------------------------

std::string soapReply(const std::string& result) {
  // Builds the shape of a server's answer, a typed Result inside the method response in the SOAP
  // body; result is inserted as it is, so it must already be valid XML text.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
         "<ns1:getUpdateVersionResponse xmlns:ns1=\"http://www.brimel.com/\">"
         "<Result xsi:type=\"xsd:string\">" +
         result + "</Result></ns1:getUpdateVersionResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Frames a body with a Content-Length equal to its size; status defaults to 200 OK, and the
// failure rows pass other status lines with the same framing.
std::string withLength(const std::string& body, const char* status = "200 OK") {
  return std::string("HTTP/1.1 ") + status +
         "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

// Cuts the body into pieces of 37 bytes, each led by its size in lower-case hex, and ends with the
// zero-size chunk; a 100-byte body gives chunks of 25, 25 and 1a, then 0.
std::string chunked(const std::string& body) {
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
  constexpr std::size_t kPiece = 37;
  for (std::size_t at = 0; at < body.size(); at += kPiece) {
    const std::string piece = body.substr(at, kPiece);
    char size[16];
    // %zx prints the size_t in hex; a piece is at most 37 bytes, which needs two digits, well
    // inside the 16-byte buffer.
    std::snprintf(size, sizeof size, "%zx", piece.size());
    reply += std::string(size) + "\r\n" + piece + "\r\n";
  }
  return reply + "0\r\n\r\n";
}

// No length and no chunking: the body ends only when the server closes the connection, so the
// client must read until that close.
std::string untilClose(const std::string& body) { return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n" + body; }

// ---- A test run's certificates -------------------------------------------------------------------

class Certificates {
 public:
  // One instance per process, built on first use and shared by every test, so the authorities and
  // certificates are made once; its destructor removes the directory when the process ends.
  static Certificates& get() {
    static Certificates instance;
    return instance;
  }
  const fs::path& dir() const { return dir_; }
  const TestCertificateAuthority& ca() const { return ca_; }
  const TestCertificateAuthority& otherCa() const { return otherCa_; }
  const TestCertificate& localhost() const { return localhost_; }
  const TestCertificate& selfSigned() const { return selfSigned_; }
  const TestCertificate& otherName() const { return otherName_; }

 private:
  // Members are built in declaration order: dir_ first, since ca_ and otherCa_ are constructed
  // from it, then otherCa_ from its default initializer, then the certificates; localhost_ and
  // otherName_ are issued by ca_, while selfSigned_ is made without it.
  Certificates()
      : dir_(tarnwell::test::makeTempDir("tarnwell-update-")),
        ca_(dir_),
        localhost_(ca_.issue("localhost", "localhost")),
        selfSigned_(TestCertificateAuthority::selfSigned(dir_, "localhost", "self-signed")),
        otherName_(ca_.issue("updates.other.example", "other-name")) {}
  // Removes every file the run created.
  ~Certificates() { fs::remove_all(dir_); }

  // Creates the directory and returns the same path, so a member initializer can both make it and
  // pass it on in one expression.
  static fs::path made(const fs::path& dir) {
    fs::create_directories(dir);
    return dir;
  }

  fs::path dir_;
  TestCertificateAuthority ca_;
  // Not named in the constructor's initializer list; this default initializer still runs after ca_
  // and before localhost_, by declaration order, in a subdirectory of its own.
  TestCertificateAuthority otherCa_{made(dir_ / "other")};
  TestCertificate localhost_;
  TestCertificate selfSigned_;
  TestCertificate otherName_;
};

// Points the client at the test server's port under the name localhost, which the issued
// certificate carries, with caFile as the authority file.
UpdateServer localServer(const TlsTestServer& server, std::string caFile) {
  UpdateServer where;
  where.host = "localhost";
  where.port = server.port();
  where.caFile = std::move(caFile);
  return where;
}

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  // Saves the current value before changing it so that the destructor can restore it; a nullopt
  // value unsets the variable for the scope.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied now, because setenv below may change the storage getenv's pointer
    // refers to.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the saved value, or unsets the name if it was unset at construction.
  ~ScopedEnv() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Not copyable: two copies would each restore the variable when destroyed.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive this object; the callers pass string
  // literals.
  const char* name_;
  // Empty when the variable was unset at construction.
  std::optional<std::string> saved_;
};

// ---- The exchange --------------------------------------------------------------------------------

enum class Cert { Trusted, SelfSigned, OtherName };

// One row of the exchange table: the certificate the server presents, how it behaves, the bytes it
// writes, and what the client must report.
struct ExchangeCase {
  const char* name;
  Cert certificate;
  TlsServerMode mode;
  // Raw bytes the server writes, status line and headers included; the silent, endless and trickle
  // rows leave it empty.
  std::string reply;
  UpdateOutcome outcome;
  // The Result text the client must hand back; expected empty for every failure.
  std::string resultText;
  bool requestArrives;  // the peer was verified, so the request may reach it
  // Only has to appear somewhere in the result's detail; an empty text matches any detail.
  const char* detail;   // part of the failure's reason
  // Rows that show a time limit at work replace this with one of the helpers above.
  UpdateTimeLimits limits = kTestLimits;
};

// UP_TO_DATE, a text starting with ERR_, and any other text give UpToDate, NewVersion and Other;
// an HTTP failure, a cut reply, an oversized reply or an expired limit give ConnectionProblem, and
// a certificate that fails verification gives CertificateRefused, each with an empty result text.
const ExchangeCase kExchangeCases[] = {
    {"UpToDate", Cert::Trusted, TlsServerMode::Reply, withLength(soapReply("UP_TO_DATE")), UpdateOutcome::UpToDate,
     "UP_TO_DATE", true, ""},
    {"NewVersionInChunks", Cert::Trusted, TlsServerMode::Reply, chunked(soapReply("ERR_OUTDATED 1.2.0.0")),
     UpdateOutcome::NewVersion, "ERR_OUTDATED 1.2.0.0", true, ""},
    {"OtherAnswerUntilClose", Cert::Trusted, TlsServerMode::Reply, untilClose(soapReply("MAINTENANCE")),
     UpdateOutcome::Other, "MAINTENANCE", true, ""},
    {"EmptyAnswer", Cert::Trusted, TlsServerMode::Reply, withLength(soapReply("")), UpdateOutcome::Other, "", true, ""},
    {"ErrorPageWithoutResult", Cert::Trusted, TlsServerMode::Reply,
     withLength("<html>oops</html>", "500 Internal Server Error"), UpdateOutcome::ConnectionProblem, "", true,
     "HTTP status 500"},
    // An answer in a reply that is no answer: a failure's or a redirection's body is not read.
    {"ServerErrorWithAResult", Cert::Trusted, TlsServerMode::Reply,
     withLength(soapReply("UP_TO_DATE"), "500 Internal Server Error"), UpdateOutcome::ConnectionProblem, "", true,
     "HTTP status 500"},
    {"RedirectionWithAResult", Cert::Trusted, TlsServerMode::Reply, withLength(soapReply("UP_TO_DATE"), "302 Found"),
     UpdateOutcome::ConnectionProblem, "", true, "HTTP status 302"},
    // A reply shorter than it announced: the rest may have said something else.
    {"ReplyCutBeforeItsLength", Cert::Trusted, TlsServerMode::Reply,
     "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + soapReply("UP_TO_DATE"), UpdateOutcome::ConnectionProblem, "",
     true, "incomplete reply"},
    {"ReplyCutBeforeResultEnds", Cert::Trusted, TlsServerMode::Reply,
     withLength(soapReply("UP_TO_DATE")).substr(0, withLength(soapReply("UP_TO_DATE")).find("</Result>")),
     UpdateOutcome::ConnectionProblem, "", true, "incomplete reply"},
    {"ChunksCutBeforeTheLastOne", Cert::Trusted, TlsServerMode::Reply,
     chunked(soapReply("UP_TO_DATE")).substr(0, chunked(soapReply("UP_TO_DATE")).size() - 5),
     UpdateOutcome::ConnectionProblem, "", true, "incomplete reply"},
    {"UntilCloseDroppedWithoutTlsClose", Cert::Trusted, TlsServerMode::ReplyThenDrop,
     untilClose(soapReply("UP_TO_DATE")), UpdateOutcome::ConnectionProblem, "", true, "incomplete reply"},
    {"ResultOnlyInAComment", Cert::Trusted, TlsServerMode::Reply,
     withLength(soapReply("MAINTENANCE")
                    .insert(soapReply("MAINTENANCE").find("<SOAP-ENV:Body>"),
                            "<!-- <Result xsi:type=\"xsd:string\">UP_TO_DATE</Result> -->")),
     UpdateOutcome::Other, "MAINTENANCE", true, ""},
    {"SelfSignedCertificate", Cert::SelfSigned, TlsServerMode::Reply, withLength(soapReply("UP_TO_DATE")),
     UpdateOutcome::CertificateRefused, "", false, "certificate not accepted"},
    {"CertificateForAnotherHost", Cert::OtherName, TlsServerMode::Reply, withLength(soapReply("UP_TO_DATE")),
     UpdateOutcome::CertificateRefused, "", false, "hostname mismatch"},
    {"SilentServer", Cert::Trusted, TlsServerMode::SilentBeforeHandshake, "", UpdateOutcome::ConnectionProblem, "",
     false, "no TLS handshake within 400 ms", withShortHandshake()},
    {"SilentAfterRequest", Cert::Trusted, TlsServerMode::SilentAfterRequest, "", UpdateOutcome::ConnectionProblem, "",
     true, "no reply within 400 ms", withShortRead()},
    {"EndlessReply", Cert::Trusted, TlsServerMode::EndlessReply, "", UpdateOutcome::ConnectionProblem, "", true,
     "larger than 65536 bytes"},
    {"TrickleWithoutEnd", Cert::Trusted, TlsServerMode::TrickleReply, "", UpdateOutcome::ConnectionProblem, "", true,
     "no answer within 3 s", withShortTotal()},
};

// Lets gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

class UpdateExchange : public ::testing::TestWithParam<ExchangeCase> {};

// Each row runs one full exchange with a fresh server, then checks the outcome, the detail and
// what reached the server.
TEST_P(UpdateExchange, AnswersOnlyFromAVerifiedServerWithinTheLimits) {
  const ExchangeCase& c = GetParam();
  const Certificates& certs = Certificates::get();
  // Picks the certificate the server presents; OtherName is what remains when neither of the first
  // two matches.
  const TestCertificate& certificate = c.certificate == Cert::Trusted      ? certs.localhost()
                                       : c.certificate == Cert::SelfSigned ? certs.selfSigned()
                                                                           : certs.otherName();
  TlsTestServer server(certificate, c.mode, c.reply);
  const UpdateRequest request = awkwardRequest();
  // The client is given only the run's authority as caFile, so the self-signed and wrong-name rows
  // are refused by verification itself.
  const UpdateCheck check(localServer(server, certs.ca().certFile()), c.limits);

  // run returns only when the exchange has ended; finish follows it, before the server's records
  // are read below.
  const UpdateCheckResult result = check.run(request);
  server.finish();

  EXPECT_EQ(result.outcome, c.outcome) << result.detail;
  EXPECT_EQ(result.resultText, c.resultText);
  // find with an empty text returns 0, so rows with no detail pass this check.
  EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
  // A refused certificate is told as such, with OpenSSL's reason, never as a connection to check.
  if (c.outcome == UpdateOutcome::CertificateRefused) {
    // The detail must carry the certificate problem after a colon, and the English explanation
    // must embed it as is.
    EXPECT_NE(result.detail.find(": " + result.certificateProblem), std::string::npos) << result.detail;
    EXPECT_EQ(result.messageTexts(Language::English).second,
              "The server's certificate was refused: " + result.certificateProblem + ".");
  } else {
    // Every other outcome leaves certificateProblem empty.
    EXPECT_EQ(result.certificateProblem, "");
  }
  // A refusal must state a reason: with an empty problem the find above would still pass, since
  // the detail may well contain a colon and a space.
  EXPECT_FALSE(c.outcome == UpdateOutcome::CertificateRefused && result.certificateProblem.empty());
  // A verified peer must have finished the handshake, received localhost as the server name, and
  // got the whole request exactly as built.
  if (c.requestArrives) {
    EXPECT_TRUE(server.handshakeCompleted());
    EXPECT_EQ(server.serverName(), "localhost");
    expectRequestAsSent(server.received(), "localhost:" + std::to_string(server.port()), request);
  } else {
    // An unverified or silent server must not have received a single byte of the request.
    EXPECT_EQ(server.received(), "") << "bytes reached an unverified peer";
  }
}

// Each row becomes its own test, named by its name field, such as Server/UpdateExchange.UpToDate.
INSTANTIATE_TEST_SUITE_P(Server, UpdateExchange, ::testing::ValuesIn(kExchangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Which authorities vouch for the server: UpdateCAFile alone when it is set, else the system trust
// store, which OpenSSL's SSL_CERT_FILE can replace.
struct TrustCase {
  const char* name;
  // Which authority file the client is given in the UpdateCAFile setting.
  const char* caFile;       // "ca", "other", "missing" or "" (none)
  // Which file SSL_CERT_FILE names for the run.
  const char* sslCertFile;  // the same choices, "" leaves SSL_CERT_FILE unset
  UpdateOutcome outcome;
  const char* detail;
};

// UpdateCAFileReplacesTheStore shows the order: SSL_CERT_FILE names the right authority, but
// UpdateCAFile names the other one and is used alone, so the certificate is refused; a missing
// UpdateCAFile is a connection problem, never a fall-back to the store.
const TrustCase kTrustCases[] = {
    {"UpdateCAFile", "ca", "", UpdateOutcome::UpToDate, ""},
    {"SslCertFileWithoutUpdateCAFile", "", "ca", UpdateOutcome::UpToDate, ""},
    {"SystemStoreWithoutTheTestAuthority", "", "", UpdateOutcome::CertificateRefused, "certificate not accepted"},
    {"UpdateCAFileReplacesTheStore", "other", "ca", UpdateOutcome::CertificateRefused, "certificate not accepted"},
    {"MissingUpdateCAFile", "missing", "ca", UpdateOutcome::ConnectionProblem, "could not load UpdateCAFile"},
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class UpdateTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(UpdateTrust, VerifiesAgainstTheConfiguredAuthorities) {
  const TrustCase& c = GetParam();
  const Certificates& certs = Certificates::get();
  // Maps a choice to a path; "" or any unknown choice means no file.
  const auto file = [&](std::string_view choice) -> std::optional<std::string> {
    if (choice == "ca") return certs.ca().certFile().string();
    if (choice == "other") return certs.otherCa().certFile().string();
    // A path inside the run's directory that is never created.
    if (choice == "missing") return (certs.dir() / "no-such-ca.pem").string();
    return std::nullopt;
  };
  // SSL_CERT_FILE is set or unset for this test only; SSL_CERT_DIR is unset so that a certificate
  // directory cannot take part in the outcome.
  const ScopedEnv certFile("SSL_CERT_FILE", file(c.sslCertFile));
  const ScopedEnv certDir("SSL_CERT_DIR", std::nullopt);
  TlsTestServer server(certs.localhost(), TlsServerMode::Reply, withLength(soapReply("UP_TO_DATE")));
  // An empty caFile stands for an unset UpdateCAFile.
  const UpdateCheck check(localServer(server, file(c.caFile).value_or("")), kTestLimits);
  const UpdateCheckResult result = check.run(awkwardRequest());
  server.finish();
  EXPECT_EQ(result.outcome, c.outcome) << result.detail;
  EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
  // Every row that does not reach an answer must have sent nothing to the server.
  if (c.outcome != UpdateOutcome::UpToDate) {
    EXPECT_EQ(server.received(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Authorities, UpdateTrust, ::testing::ValuesIn(kTrustCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateCheck, UnusableSettingsFailWithoutConnecting) {
  // A problem already found while reading the settings makes run fail with exactly that text as
  // the detail.
  UpdateServer where;
  where.host = "localhost";
  where.port = 1;
  where.problem = "UpdatePort is not a port number: abc";
  const UpdateCheckResult result = UpdateCheck(where, kTestLimits).run(awkwardRequest());
  EXPECT_EQ(result.outcome, UpdateOutcome::ConnectionProblem);
  EXPECT_EQ(result.detail, where.problem);
}

TEST(UpdateCheck, RefusedConnectionIsAConnectionProblem) {
  // A port that was just free: nothing listens there.
  std::uint16_t port = 0;
  {
    // The probe takes a free port and releases it when the block ends, leaving a port nothing
    // listens on unless another process claims it meanwhile.
    TlsTestServer probe(Certificates::get().localhost(), TlsServerMode::SilentBeforeHandshake);
    port = probe.port();
  }
  UpdateServer where;
  where.host = "127.0.0.1";
  where.port = port;
  std::string result = "unchanged";
  // checkForUpdates reports the failure by returning 1 and leaves the result string untouched.
  EXPECT_EQ(UpdateCheck(where, kTestLimits).checkForUpdates(awkwardRequest(), result), 1);
  EXPECT_EQ(result, "unchanged");
  // run against the same address names the host and port it could not reach.
  const UpdateCheckResult answer = UpdateCheck(where, kTestLimits).run(awkwardRequest());
  EXPECT_NE(answer.detail.find("could not connect to 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << answer.detail;
}

TEST(UpdateCheck, AnAddressAsHostIsCheckedAgainstTheCertificatesAddresses) {
  const Certificates& certs = Certificates::get();
  // Issued for the address instead of a host name, so only an address check can accept it.
  const TestCertificate forAddress = certs.ca().issue("127.0.0.1", "loopback-address");
  const struct {
    const TestCertificate* certificate;
    UpdateOutcome outcome;
  } cases[] = {{&forAddress, UpdateOutcome::UpToDate}, {&certs.localhost(), UpdateOutcome::CertificateRefused}};
  for (const auto& c : cases) {
    TlsTestServer server(*c.certificate, TlsServerMode::Reply, withLength(soapReply("UP_TO_DATE")));
    UpdateServer where = localServer(server, certs.ca().certFile());
    where.host = "127.0.0.1";
    const UpdateCheckResult result = UpdateCheck(where, kTestLimits).run(awkwardRequest());
    server.finish();
    EXPECT_EQ(result.outcome, c.outcome) << result.detail;
    // Server name indication carries host names only.
    EXPECT_EQ(server.serverName(), "");
    if (c.outcome == UpdateOutcome::UpToDate) {
      expectRequestAsSent(server.received(), "127.0.0.1:" + std::to_string(server.port()), awkwardRequest());
    } else {
      EXPECT_EQ(server.received(), "");
    }
  }
}

// ---- The pieces ----------------------------------------------------------------------------------

TEST(UpdateEnvelope, NullFieldsAreLeftOut) {
  // Only currentVersion is set, so every optional field is unset and just the two required fields
  // may appear, with productId at its default of 10.
  UpdateRequest request;
  request.currentVersion = "2.0.0.0";
  const std::string envelope = UpdateCheck::buildEnvelope(request);
  if (const auto fields = parseEnvelope(envelope)) {
    expectFields(*fields, {{"productID", "xsd:int", "10"}, {"currentVersion", "xsd:string", "2.0.0.0"}});
  }
  // The fields follow each other with nothing in between.
  EXPECT_NE(envelope.find("<productID xsi:type=\"xsd:int\">10</productID><currentVersion xsi:type=\"xsd:string\">"
                          "2.0.0.0</currentVersion></m:getUpdateVersion>"),
            std::string::npos)
      << envelope;
}

// Values reach the service as they were given, as far as XML can carry them.
struct ValueCase {
  // Names the test instance after the row.
  const char* name;
  // The value placed into the request.
  std::string given;
  // The text the strict parser must read back from the envelope.
  std::string received;
};

// Characters XML cannot carry and bytes that are not valid UTF-8 arrive replaced by one fixed
// three-byte sequence each: the overlong pair gives two, the three-byte surrogate form three, the
// cut sequence two; a literal CR can only survive if the envelope writes it as a reference, since
// XML parsers turn CRLF into LF.
const ValueCase kValueCases[] = {
    {"MarkupCharacters", "a<b>&\"c'd", "a<b>&\"c'd"},
    {"EntityLookalike", "&amp; &#65;", "&amp; &#65;"},
    {"NonAscii", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
     "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
    {"LineEnds", "one\r\ntwo\tthree", "one\r\ntwo\tthree"},
    {"ControlCharacters", std::string("bell\x07nul\0end", 12),
     "bell\xEF\xBF\xBDnul\xEF\xBF\xBD"
     "end"},
    {"NotUtf8", "latin1 caf\xE9!", "latin1 caf\xEF\xBF\xBD!"},
    {"OverlongAndSurrogate", "\xC0\xAF|\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"CutSequence", "end\xE6\x97", "end\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"LongerThanAnyFixedBuffer", std::string(10000, 'v'), std::string(10000, 'v')},
};

class UpdateEnvelopeValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(UpdateEnvelopeValues, ArriveAsGivenInWellFormedXml) {
  UpdateRequest request = awkwardRequest();
  // The value goes into the first string field and the last optional field, so both ends of the
  // body are checked.
  request.currentVersion = GetParam().given;
  request.checksum = GetParam().given;
  const std::string envelope = UpdateCheck::buildEnvelope(request);
  const auto fields = parseEnvelope(envelope);
  ASSERT_TRUE(fields);
  // Nine fields: the two required ones and the seven optional ones awkwardRequest sets, with
  // currentVersion at index 1 and checksum at index 8.
  ASSERT_EQ(fields->size(), 9u);
  EXPECT_EQ((*fields)[1].text, GetParam().received);
  EXPECT_EQ((*fields)[8].text, GetParam().received);
}

INSTANTIATE_TEST_SUITE_P(Values, UpdateEnvelopeValues, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Port 443 is left out of the Host header and any other port is kept, port 80 included; an IPv6
// address is put in brackets.
TEST(UpdateRequestText, HostHeaderCarriesThePortUnlessItIs443) {
  const struct {
    const char* host;
    std::uint16_t port;
    const char* hostLine;
  } cases[] = {
      {"updates.brimel.com", 443, "Host: updates.brimel.com\r\n"},
      {"updates.brimel.com", 8443, "Host: updates.brimel.com:8443\r\n"},
      {"::1", 443, "Host: [::1]\r\n"},
      {"::1", 4443, "Host: [::1]:4443\r\n"},
      {"192.0.2.7", 80, "Host: 192.0.2.7:80\r\n"},
  };
  const std::string envelope = UpdateCheck::buildEnvelope(awkwardRequest());
  for (const auto& c : cases) {
    UpdateServer where;
    where.host = c.host;
    where.port = c.port;
    const std::string request = UpdateCheck::buildHttpRequest(where, envelope);
    // The Host line must follow the request line directly, so the match must land right after it;
    // the leading CRLF keeps a match inside another header from counting.
    EXPECT_EQ(request.find(std::string("\r\n") + c.hostLine), std::string("POST /CheckUpdates.php HTTP/1.1").size())
        << request;
    // The envelope forms the request's tail, byte for byte.
    EXPECT_EQ(request.substr(request.size() - envelope.size()), envelope);
  }
}

// A SOAP envelope around `inside`, the body's content.
std::string inEnvelope(const std::string& inside, const std::string& before = "") {
  // The header holds a Result of its own, which the reader must ignore; before places text after
  // the declaration and ahead of the envelope.
  return "<?xml version=\"1.0\"?>" + before +
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header><Result>header"
         "</Result></soap:Header><soap:Body>" +
         inside + "</soap:Body></soap:Envelope>";
}

TEST(UpdateResult, TextOfTheResultElementInTheSoapBody) {
  const std::string response = "<m:getUpdateVersionResponse xmlns:m=\"http://www.brimel.com/\">";
  const std::string end = "</m:getUpdateVersionResponse>";
  // The plain valid reply; several rows append to it or cut it, and substr(21) drops its
  // 21-character declaration.
  const std::string whole = inEnvelope(response + "<Result>UP_TO_DATE</Result>" + end);
  // The reader takes the first Result that is a direct child of the method element inside the SOAP
  // body, resolves entities, references and CDATA, and answers nullopt unless the whole reply is
  // well-formed UTF-8 XML.
  const struct {
    const char* what;
    std::string body;
    std::optional<std::string> result;
  } cases[] = {
      {"typed", inEnvelope(response + "<Result xsi:type=\"xsd:string\">UP_TO_DATE</Result>" + end), "UP_TO_DATE"},
      {"without attributes", inEnvelope(response + "<Result>ERR_OLD</Result>" + end), "ERR_OLD"},
      {"with a prefix", inEnvelope(response + "<m:Result>UP_TO_DATE</m:Result>" + end), "UP_TO_DATE"},
      {"'>' inside an attribute", inEnvelope(response + "<Result a='>'>x</Result>" + end), "x"},
      {"empty", inEnvelope(response + "<Result/>" + end), ""},
      {"entities and references", inEnvelope(response + "<Result>a&lt;&amp;&#233;&#x41;</Result>" + end),
       "a<&\xC3\xA9"
       "A"},
      {"CDATA", inEnvelope(response + "<Result><![CDATA[<UP_TO_DATE>]]></Result>" + end), "<UP_TO_DATE>"},
      {"the first of two", inEnvelope(response + "<Result>one</Result><Result>two</Result>" + end), "one"},
      // Not the answer: a Result in a comment, in the header, outside the response, or at the top.
      {"in a comment", inEnvelope(response + "<!-- <Result t=\"s\">UP_TO_DATE</Result> -->" + end), std::nullopt},
      {"a comment first, then the real one",
       inEnvelope(response + "<!-- <Result>UP_TO_DATE</Result> --><Result>ERR_OLD</Result>" + end), "ERR_OLD"},
      {"before the envelope", inEnvelope(response + end, "<!--<Result>UP_TO_DATE</Result>-->"), std::nullopt},
      {"directly in the body", inEnvelope("<Result>UP_TO_DATE</Result>"), std::nullopt},
      {"deeper", inEnvelope(response + "<x><Result>UP_TO_DATE</Result></x>" + end), std::nullopt},
      {"no envelope", "<r><Result xsi:type=\"xsd:string\">UP_TO_DATE</Result></r>", std::nullopt},
      // Not XML a reader can trust.
      {"cut inside the Result", inEnvelope(response + "<Result>UP_TO_DATE").substr(0, 300), std::nullopt},
      {"markup inside the Result", inEnvelope(response + "<Result>UP<b/>TO</Result>" + end), std::nullopt},
      {"an unknown entity", inEnvelope(response + "<Result>&nbsp;</Result>" + end), std::nullopt},
      {"a document type", inEnvelope(response + "<Result>UP_TO_DATE</Result>" + end, "<!DOCTYPE x>"), std::nullopt},
      {"an end tag that does not match", inEnvelope(response + "<Result>UP_TO_DATE</Other>" + end), std::nullopt},
      {"an unclosed comment", inEnvelope(response + "<!-- <Result>UP_TO_DATE</Result>" + end), std::nullopt},
      {"nothing", "", std::nullopt},
      // The whole reply is a well-formed XML document in UTF-8, or it answers nothing.
      {"junk after the envelope", whole + "<unclosed", std::nullopt},
      {"text after the envelope", whole + "ok", std::nullopt},
      {"a second root", whole + "<more/>", std::nullopt},
      {"an envelope never closed", whole.substr(0, whole.size() - std::string("</soap:Envelope>").size()),
       std::nullopt},
      {"white space, a comment and an instruction after the envelope", whole + "\r\n<!-- served -->\n<?cache no?>\n",
       "UP_TO_DATE"},
      {"a byte order mark first", "\xEF\xBB\xBF" + whole, "UP_TO_DATE"},
      {"UTF-8 text", inEnvelope(response + "<Result>ERR_\xC3\x84\xE2\x82\xAC</Result>" + end),
       "ERR_\xC3\x84\xE2\x82\xAC"},
      {"bytes that are not UTF-8 in the Result", inEnvelope(response + "<Result>ERR_\xFF\xFE</Result>" + end),
       std::nullopt},
      {"an overlong form elsewhere", whole + "<!-- \xC0\xAF -->", std::nullopt},
      {"a surrogate written in UTF-8", inEnvelope(response + "<Result>ERR_\xED\xA0\x80</Result>" + end), std::nullopt},
      {"a control character", inEnvelope(response + "<Result>UP_TO_DATE\x01</Result>" + end), std::nullopt},
      {"a reference to a control character", inEnvelope(response + "<Result>UP_TO_DATE&#1;</Result>" + end),
       std::nullopt},
      {"another encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + whole.substr(21), std::nullopt},
      {"UTF-8 declared in any case", "<?xml version='1.0' encoding='utf-8'?>" + whole.substr(21), "UP_TO_DATE"},
      {"a declaration that does not come first", " " + whole, std::nullopt},
      {"prefixes that do not match",
       "<s:Envelope xmlns:s=\"e\"><s:Body>" + response + "<Result>UP_TO_DATE</Result>" + end + "</S:Body></s:Envelope>",
       std::nullopt},
      {"an attribute given twice", inEnvelope(response + "<Result a=\"1\" a=\"2\">UP_TO_DATE</Result>" + end),
       std::nullopt},
      {"an attribute without quotes", inEnvelope(response + "<Result a=1>UP_TO_DATE</Result>" + end), std::nullopt},
      {"\"--\" inside a comment", inEnvelope(response + "<!-- a -- b --><Result>UP_TO_DATE</Result>" + end),
       std::nullopt},
      {"markup inside a later Result", inEnvelope(response + "<Result>one</Result><Result><b/></Result>" + end), "one"},
  };
  // text is optional: nullopt means the reply answers nothing, which differs from an empty Result.
  for (const auto& c : cases) EXPECT_EQ(readSoapResult(c.body).text, c.result) << c.what << ": " << c.body;
}

TEST(UpdateResult, OutcomeAndItsMessages) {
  const struct {
    // 0 for a finished exchange; the row with 1 shows a failed exchange is a connection problem
    // whatever text it carries.
    int code;
    const char* result;
    UpdateOutcome outcome;
    // Message ids for the outcome, with 0 where no second message is given.
    int first;
    int second;
  } cases[] = {
      {0, "UP_TO_DATE", UpdateOutcome::UpToDate, 215, 0},
      {0, "ERR_OUTDATED", UpdateOutcome::NewVersion, 218, 219},
      {0, "ERR_", UpdateOutcome::NewVersion, 218, 219},
      {0, "ERR", UpdateOutcome::Other, 216, 217},
      {0, "up_to_date", UpdateOutcome::Other, 216, 217},
      {0, "UP_TO_DATE ", UpdateOutcome::Other, 216, 217},
      {0, "", UpdateOutcome::Other, 216, 217},
      {1, "UP_TO_DATE", UpdateOutcome::ConnectionProblem, 216, 220},
  };
  for (const auto& c : cases) {
    // Only exact text counts: ERR_ alone is a new version, while ERR, lower case or a trailing
    // space fall to Other.
    const UpdateOutcome outcome = UpdateCheck::classify(c.code, c.result);
    EXPECT_EQ(outcome, c.outcome) << c.result;
    EXPECT_EQ(updateMessageIds(outcome).first, c.first) << c.result;
    EXPECT_EQ(updateMessageIds(outcome).second, c.second) << c.result;
  }
  // A refused certificate: no connection to check, the certificate and why.
  EXPECT_EQ(updateMessageIds(UpdateOutcome::CertificateRefused).first, 216);
  EXPECT_EQ(updateMessageIds(UpdateOutcome::CertificateRefused).second, 279);
}

// ---- Settings from odbcinst.ini, read in a child process with its own configuration ---------------

// In the child: prints what the driver's section says, and with a port given runs the check.
void childBody() {
  // Reads the settings as the driver does, from the odbcinst.ini the parent's sandbox prepared.
  const UpdateServer where = UpdateServer::fromDriverSettings();
  // problem is printed only as yes or no, since its wording is not compared.
  std::printf("SETTINGS host=%s|port=%u|ca=%s|problem=%s\n", where.host.c_str(), unsigned{where.port},
              where.caFile.c_str(), where.problem.empty() ? "no" : "yes");
  // The switch is always set in the child, because UpdateChild.Run is registered only when it is.
  if (std::string(std::getenv(kChildSwitch)) == "check") {
    const UpdateCheckResult result = UpdateCheck(where, kTestLimits).run(UpdateRequest::forThisDriver());
    std::printf("CHECK outcome=%d|result=%s|detail=%s\n", static_cast<int>(result.outcome), result.resultText.c_str(),
                result.detail.c_str());
  }
  // With stdout a pipe the lines are buffered; flushing here writes them before anything gtest
  // prints later.
  std::fflush(stdout);
}

// Lets a plain function run as a test registered at run time.
class ChildTest : public ::testing::Test {
 public:
  void TestBody() override { childBody(); }
};

// Runs during static initialization: only a process started with the switch registers
// UpdateChild.Run, so a normal run never lists it.
[[maybe_unused]] const bool kChildRegistered = [] {
  if (std::getenv(kChildSwitch) == nullptr) return false;
  ::testing::RegisterTest("UpdateChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new ChildTest; });
  return true;
}();

// Starts this same program filtered to UpdateChild.Run, with the sandbox's environment plus the
// switch, and returns what the child wrote to standard output.
std::string runChild(const tarnwell::test::IniSection& settings, const char* mode) {
  tarnwell::test::OdbcSandbox sandbox;
  sandbox.setDriverSettings(settings);
  auto env = sandbox.env();
  env[kChildSwitch] = mode;
  const auto result = tarnwell::test::runChild({"/proc/self/exe", "--gtest_filter=UpdateChild.Run"}, env);
  // A child that failed still returns its output, after this records the failure with both
  // streams.
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  return result.out;
}

// Returns the first line that contains prefix, from the prefix to the next newline, or to the end
// when none follows; empty when the prefix is absent.
std::string lineStarting(const std::string& out, const std::string& prefix) {
  const auto at = out.find(prefix);
  if (at == std::string::npos) return {};
  return out.substr(at, out.find('\n', at) - at);
}

// No settings give the built-in host, 443 and no authority file; brackets are taken off an IPv6
// host; a port that is not a number, above 65535 or 0 is a problem and leaves 443; a host
// containing a space is kept but flagged.
TEST(UpdateSettings, ReadFromTheDriversSection) {
  const struct {
    tarnwell::test::IniSection settings;
    const char* expected;
  } cases[] = {
      {{}, "SETTINGS host=updates.brimel.com|port=443|ca=|problem=no"},
      {{{"UpdateHost", "mirror.example.net"}, {"UpdatePort", "8443"}, {"UpdateCAFile", "/etc/ssl/mirror ca.pem"}},
       "SETTINGS host=mirror.example.net|port=8443|ca=/etc/ssl/mirror ca.pem|problem=no"},
      {{{"UpdateHost", "[2001:db8::5]"}}, "SETTINGS host=2001:db8::5|port=443|ca=|problem=no"},
      {{{"UpdatePort", "https"}}, "SETTINGS host=updates.brimel.com|port=443|ca=|problem=yes"},
      {{{"UpdatePort", "70000"}}, "SETTINGS host=updates.brimel.com|port=443|ca=|problem=yes"},
      {{{"UpdatePort", "0"}}, "SETTINGS host=updates.brimel.com|port=443|ca=|problem=yes"},
      {{{"UpdateHost", "evil.example X-Injected: 1"}},
       "SETTINGS host=evil.example X-Injected: 1|port=443|ca=|problem=yes"},
  };
  for (const auto& c : cases) EXPECT_EQ(lineStarting(runChild(c.settings, "settings"), "SETTINGS"), c.expected);
}

TEST(UpdateSettings, TheDriversOwnRequestReachesTheConfiguredServer) {
  const Certificates& certs = Certificates::get();
  TlsTestServer server(certs.localhost(), TlsServerMode::Reply, withLength(soapReply("ERR_OUTDATED")));
  const std::string out = runChild({{"UpdateHost", "localhost"},
                                    {"UpdatePort", std::to_string(server.port())},
                                    {"UpdateCAFile", certs.ca().certFile().string()}},
                                   "check");
  server.finish();
  // The outcome is compared as the number the child prints, and a successful check has an empty
  // detail.
  EXPECT_EQ(lineStarting(out, "CHECK"), "CHECK outcome=" + std::to_string(static_cast<int>(UpdateOutcome::NewVersion)) +
                                            "|result=ERR_OUTDATED|detail=")
      << out;

  // The child's own description of itself: this test program on this machine.
  UpdateRequest expected;
  // Rebuilds the request the child made for itself with forThisDriver, from the same sources, so
  // the body must match it field for field.
  expected.currentVersion = getDriverVersion();
  utsname machine{};
  ASSERT_EQ(uname(&machine), 0);
  expected.architecture = machine.machine;
  std::string os;
  getOsVersion(os);
  expected.osVersion = os;
  // The child runs this program, which the check expects to be named unit_tests.
  expected.appName = "unit_tests";
  expected.appVersion = "";
  expected.operation = "1";
  expected.compatibility = "unixODBC";
  // Computed from the fields above, the same way as for any other request.
  expected.checksum = requestChecksum(expected);
  expectRequestAsSent(server.received(), "localhost:" + std::to_string(server.port()), expected);
}

}  // namespace
