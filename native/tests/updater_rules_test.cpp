// The self-updater's pure rules: version precedence, minisign keys and
// signatures (made with the minisign tool), the manifest, the addresses it may
// reach and the signed trusted comment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_backend.hpp"
#include "shell/context.hpp"
#include "shell/plugins/updater/minisign.hpp"
#include "shell/plugins/updater/release.hpp"
#include "shell/plugins/updater/updater.hpp"
#include "update_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace minisign = shell::minisign;
namespace updater = shell::updater;
using test_support::MinisignKey;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// Unwraps parse_semver for the tables below. A text that does not parse throws with the parser's
// own message, so a mistyped entry ends the test with a reason instead of comparing a meaningless
// value.
shell::SemVer version(const std::string& text) {
  auto parsed = shell::parse_semver(text);
  if (!parsed) throw std::runtime_error(parsed.error());
  return parsed.value();
}

TEST(UpdateVersions, PrecedenceFollowsSemanticVersioning) {
  // Each pair: lower, higher.
  const std::vector<std::pair<const char*, const char*>> ordered = {
      {"1.0.3", "1.0.4"},         {"1.0.3", "1.0.10"},          {"1.0.9", "1.0.10"},
      {"1.0.3", "2.0.0"},         {"1.9.9", "1.10.0"},          {"1.0.3", "1.0.4-rc.1"},
      {"1.0.4-rc.1", "1.0.4"},    {"1.0.4-alpha", "1.0.4-alpha.1"}, {"1.0.4-alpha.1", "1.0.4-alpha.beta"},
      {"1.0.4-beta.2", "1.0.4-beta.11"}, {"1.0.4-rc.1", "1.0.4-rc.1a"}, {"1.0.4-9", "1.0.4-10"},
      {"1.0.4-99999999999999999999", "1.0.4-100000000000000000000"},
  };
  // Each pair is compared in both directions, so a precedence that gives the same sign whatever
  // the order cannot pass. The pairs separate numeric from textual order: 1.0.9 is below 1.0.10
  // although '9' sorts after '1'. The last pair does the same with pre-release numbers of 20 and
  // 21 digits, which exceed a 64-bit integer, so they must be compared without being narrowed to
  // one.
  for (const auto& [low, high] : ordered) {
    EXPECT_TRUE(shell::precedence(version(low), version(high)) < 0) << low << " < " << high;
    EXPECT_TRUE(shell::precedence(version(high), version(low)) > 0) << high << " > " << low;
  }
  // Build metadata is ignored.
  for (const char* same : {"1.0.3+7", "1.0.3+build.2", "1.0.3"}) {
    EXPECT_TRUE(shell::precedence(version(same), version("1.0.3")) == 0) << same;
  }
  EXPECT_TRUE(shell::precedence(version("1.0.2"), version("1.0.3")) < 0);
}

// Fixture with two key pairs and two signed files, made once for the suite because each key and
// each signature needs a run of the minisign tool. The tests share these files and only read them;
// a test that needs altered data changes its own copy in memory.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    key_ = new MinisignKey(MinisignKey::make(dir_->path(), "trusted"));
    other_ = new MinisignKey(MinisignKey::make(dir_->path(), "other"));
    // Both files must be written before they are signed, since the tool reads them from disk. The
    // package is 100004 bytes long, which leaves room for the change at offset 50000 in a later
    // test.
    write_file(dir_->path() / "package", std::string(100000, 'p') + "tail");
    write_file(dir_->path() / "legacy", std::string(1000, 'l'));
    // Leaves package.minisig beside the package in the tool's default, prehashed form. The next
    // call passes true and so gets the legacy form; the tests need one of each.
    key_->sign(dir_->path() / "package", "version:1.0.4 target:linux-x86_64");
    key_->sign(dir_->path() / "legacy", "version:1.0.4 target:linux-x86_64", true);
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
    delete dir_;
  }

  // Returns a fresh copy as unsigned bytes, the form verify takes, so a caller may flip or append
  // bytes without touching the file other tests read.
  static std::vector<unsigned char> bytes(const std::string& name) {
    const std::string text = read_file(dir_->path() / name);
    return {text.begin(), text.end()};
  }
  // Takes the name of the signed file, not of the signature: "package" reads package.minisig,
  // where sign() put it.
  static std::string signature_text(const std::string& name) { return read_file(dir_->path() / (name + ".minisig")); }

  // Goes the whole way from file texts to a verdict: parse the key, parse the signature, then
  // verify the data. The first step that fails supplies the error, so a failed status alone does
  // not tell a malformed input from a bad signature; callers that care must look at the error
  // text.
  static shell::Status check(const MinisignKey& key, const std::string& signature_file_text,
                             const std::vector<unsigned char>& data) {
    auto parsed_key = minisign::parse_public_key(read_file(key.public_file));
    if (!parsed_key) return shell::fail(parsed_key.error());
    auto signature = minisign::parse_signature(signature_file_text);
    if (!signature) return shell::fail(signature.error());
    return minisign::verify(parsed_key.value(), signature.value(), data);
  }

  // Static because SetUpTestSuite fills them before any test object exists. They are owned here
  // and freed in TearDownTestSuite.
  static ScratchDir* dir_;
  static MinisignKey* key_;
  static MinisignKey* other_;
};
ScratchDir* Minisign::dir_ = nullptr;
MinisignKey* Minisign::key_ = nullptr;
MinisignKey* Minisign::other_ = nullptr;

TEST_F(Minisign, BothSignatureFormsVerifyAndNameTheirKey) {
  auto signature = minisign::parse_signature(signature_text("package"));
  ASSERT_TRUE(signature.ok()) << signature.error();
  // The parsed signature records its form, and verification depends on it: here the default form,
  // further down the one made with the legacy option.
  EXPECT_TRUE(signature.value().prehashed);
  EXPECT_EQ(signature.value().trusted_comment, "version:1.0.4 target:linux-x86_64");
  auto legacy = minisign::parse_signature(signature_text("legacy"));
  ASSERT_TRUE(legacy.ok()) << legacy.error();
  EXPECT_FALSE(legacy.value().prehashed);

  EXPECT_TRUE(check(*key_, signature_text("package"), bytes("package")).ok());
  EXPECT_TRUE(check(*key_, signature_text("legacy"), bytes("legacy")).ok());

  // The key id as minisign prints it in the key file's comment.
  auto key = minisign::parse_public_key_base64(key_->pubkey_base64());
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_NE(read_file(key_->public_file).find(minisign::key_id_text(key.value().key_id)), std::string::npos);
  // The signature carries the id of the key that made it, which is what lets a package signed with
  // another key be reported as such.
  EXPECT_EQ(key.value().key_id, signature.value().key_id);
}

// The id is printed as one hexadecimal number with its last byte first, so C6 ... 0D 1A becomes
// 1A0D...C6. Only zeros at the front are dropped: in the second case the final 0E prints as E,
// while 06 and 0F further on keep theirs, giving 15 digits. An id of all zeros still prints one
// digit.
TEST(MinisignKeyId, PrintedAsMinisignPrintsIt) {
  // Ids from key files minisign wrote; one in sixteen keys has a leading zero
  // digit, which minisign leaves out.
  const struct {
    minisign::KeyId id;
    const char* text;
  } cases[] = {
      {{0xC6, 0x7C, 0x99, 0x54, 0xB0, 0x8A, 0x0D, 0x1A}, "1A0D8AB054997CC6"},
      {{0x0F, 0x2C, 0x36, 0x06, 0x8F, 0x5D, 0x7C, 0x0E}, "E7C5D8F06362C0F"},
      {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "1"},
      {{}, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(minisign::key_id_text(c.id), c.text);
}

TEST_F(Minisign, AnyChangeToPackageSignatureOrCommentFails) {
  auto flipped = bytes("package");
  // Changes a single bit and keeps the length, so only the content can give the change away.
  flipped[50000] ^= 0x01;
  auto longer = bytes("package");
  longer.push_back('x');
  std::string edited_comment = signature_text("package");
  // The replacement has the same length and leaves the package and its signature line untouched.
  // Only the last line of the file, the signature that covers the trusted comment, can reveal the
  // edit, hence the separate error expected below.
  edited_comment.replace(edited_comment.find("1.0.4"), 5, "1.0.5");
  std::string swapped_algorithm = signature_text("legacy");
  {
    // A legacy signature relabelled as prehashed must not verify.
    const auto start = swapped_algorithm.find('\n') + 1;
    // The range from start to end is the second line, the Base64 signature, without its line end.
    const auto end = swapped_algorithm.find('\n', start);
    // Decodes the line, drops its first two bytes (tail -c +3 starts at the third), puts the
    // letters ED in their place and encodes it again. The key id and the signature bytes stay as
    // they were. The option -w0 keeps the result on one line, so the file still has its four lines
    // after the replacement.
    auto raw = test_support::run_command("printf %s " + test_support::shell_quote(swapped_algorithm.substr(start, end - start)) +
                                         " | base64 -d | tail -c +3 | (printf ED; cat) | base64 -w0");
    swapped_algorithm.replace(start, end - start, raw.out);
  }
  struct Case {
    const char* name;
    const MinisignKey* key;
    std::string signature;
    std::vector<unsigned char> data;
    // A part of the expected message. It ties each refusal to the check meant to catch it, so a
    // case cannot pass because something else failed first.
    const char* error;
  };
  const std::vector<Case> cases = {
      {"another key", other_, signature_text("package"), bytes("package"), "not with the trusted key"},
      {"one flipped byte", key_, signature_text("package"), flipped, "does not verify"},
      {"one more byte", key_, signature_text("package"), longer, "does not verify"},
      {"edited trusted comment", key_, edited_comment, bytes("package"), "trusted comment does not verify"},
      {"legacy relabelled as prehashed", key_, swapped_algorithm, bytes("legacy"), "does not verify"},
      {"signature of another file", key_, signature_text("legacy"), bytes("package"), "does not verify"},
  };
  for (const auto& c : cases) {
    const auto status = check(*c.key, c.signature, c.data);
    // Stops the test here if the input was accepted, because the next line reads the error of a
    // failed status.
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_NE(status.error().find(c.error), std::string::npos) << c.name << ": " << status.error();
  }
}

TEST_F(Minisign, MalformedKeysAndSignaturesAreRefused) {
  const std::string key_file = read_file(key_->public_file);
  const std::string sig = signature_text("package");
  // Returns line n, counted from 0, without its line end. The text must have at least n line ends:
  // when one is missing, npos + 1 wraps to 0 and the search begins again at the first line.
  const auto line = [&](const std::string& text, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
  };
  // Taking away or adding four characters removes or adds one whole Base64 group, that is three
  // bytes. The text still decodes, so the parser has to check what it decoded and not just whether
  // decoding worked. The other cases break the layout: nothing at all, a missing or wrongly worded
  // comment line, a line too many.
  for (const std::string& bad : {std::string(), std::string("untrusted comment: x\n"), line(key_file, 1) + "\n",
                                 "untrusted comment: x\n" + line(key_file, 1).substr(4) + "\n",
                                 "untrusted comment: x\n" + line(key_file, 1) + "AAAA\n",
                                 "comment: x\n" + line(key_file, 1) + "\n", key_file + "extra line\n",
                                 std::string("untrusted comment: x\n!!!!\n")}) {
    EXPECT_FALSE(minisign::parse_public_key(bad).ok()) << bad;
  }
  // The unchanged file is accepted, which shows that the refusals above come from the changes.
  EXPECT_TRUE(minisign::parse_public_key(key_file).ok());
  EXPECT_FALSE(minisign::parse_public_key_base64("not base64 at all").ok());

  const std::string untrusted = line(sig, 0);
  const std::string sig_line = line(sig, 1);
  const std::string trusted = line(sig, 2);
  const std::string global = line(sig, 3);
  // Joins the lines with a line end after each, the last one included, so the cases below can be
  // written as lists of lines.
  const auto file = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
  };
  // The four pieces put together again must parse; otherwise the refusals below would prove
  // nothing about the line each case alters.
  EXPECT_TRUE(minisign::parse_signature(file({untrusted, sig_line, trusted, global})).ok());
  // Windows line ends are read too.
  EXPECT_TRUE(minisign::parse_signature(untrusted + "\r\n" + sig_line + "\r\n" + trusted + "\r\n" + global + "\r\n").ok());
  // Each case departs from the good file in one place: a line missing, altered or added.
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {untrusted, sig_line, trusted},
           {untrusted, sig_line, "comment: x", global},
           {"comment", sig_line, trusted, global},
           {untrusted, sig_line.substr(4), trusted, global},
           {untrusted, sig_line, trusted, global.substr(4)},
           {untrusted, "RXg" + sig_line.substr(3), trusted, global},
           {untrusted, sig_line, trusted, global, "more"},
       }) {
    EXPECT_FALSE(minisign::parse_signature(file(bad)).ok()) << file(bad);
  }
}

TEST(UpdateRelease, ManifestMembersAndTheirForms) {
  auto full = updater::parse_manifest(
      R"({"version":"1.0.4","notes":"Fixes","pub_date":"2026-01-01T00:00:00Z",)"
      R"("platforms":{"linux-x86_64":{"url":"https://h/p.tar.gz","signature":"c2ln"}}})");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full.value().version_text, "1.0.4");
  EXPECT_EQ(full.value().notes, std::optional<std::string>("Fixes"));
  EXPECT_EQ(full.value().platforms.at("linux-x86_64").url, "https://h/p.tar.gz");
  // A null for the notes counts as no notes, and an empty set of platforms is still a readable
  // manifest. A number in place of the notes is refused below.
  auto bare = updater::parse_manifest(R"({"version":"2.0.0","notes":null,"platforms":{}})");
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_FALSE(bare.value().notes.has_value());

  // Covers missing members, wrong types, a version with two parts instead of three and a platform
  // without a signature. The last body is valid JSON followed by kMaxManifestBytes spaces; JSON
  // allows trailing blanks, so only the size limit can refuse it.
  const std::vector<std::string> unreadable = {
      "", "not json", "[]", R"({"platforms":{}})", R"({"version":104,"platforms":{}})",
      R"({"version":"1.0","platforms":{}})", R"({"version":"1.0.4"})", R"({"version":"1.0.4","platforms":[]})",
      R"({"version":"1.0.4","notes":7,"platforms":{}})",
      R"({"version":"1.0.4","platforms":{"linux-x86_64":{"url":"https://h/p"}}})",
      R"({"version":"1.0.4","platforms":{"linux-x86_64":"https://h/p"}})",
      R"({"version":"1.0.4","platforms":{}})" + std::string(updater::kMaxManifestBytes, ' '),
  };
  // The message shows just the first 80 characters, since one body is longer than the whole size
  // limit.
  for (const auto& body : unreadable) EXPECT_FALSE(updater::parse_manifest(body).ok()) << body.substr(0, 80);
}

TEST(UpdateRelease, AddressesAreHttpsOrLoopback) {
  struct Case {
    const char* url;
    bool admitted;
    // The result when the second argument of parse_update_url is true. That mode is narrower, not
    // wider: an https address on a real host is admitted normally but refused here, and only
    // loopback addresses remain.
    bool admitted_in_test_runs;
  };
  const std::vector<Case> cases = {
      {"https://releases.example.com/latest.json", true, false},
      {"http://releases.example.com/latest.json", false, false},
      {"http://127.0.0.1:4000/latest.json", true, true},
      {"http://127.1.2.3/latest.json", true, true},
      {"http://localhost:4000/latest.json", true, true},
      {"https://127.0.0.1/latest.json", true, true},
      {"http://127.0.0.1.example.com/latest.json", false, false},
      {"http://10.0.0.1/latest.json", false, false},
      {"ftp://127.0.0.1/latest.json", false, false},
      {"file:///etc/passwd", false, false},
      {"https://user@example.com/latest.json", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(updater::parse_update_url(c.url, false).ok(), c.admitted) << c.url;
    EXPECT_EQ(updater::parse_update_url(c.url, true).ok(), c.admitted_in_test_runs) << c.url;
  }
}

// A real host may redirect only to https on another real host; plain-http
// loopback targets are reached only from a loopback stand-in.
TEST(UpdateRelease, RedirectsLeadOnlyWhereAnUpdateAddressMay) {
  struct Case {
    const char* from;
    const char* to;
    bool followed;
  };
  const std::vector<Case> cases = {
      {"https://releases.example.com/latest.json", "https://cdn.example.net/latest.json", true},
      {"https://releases.example.com/latest.json", "http://cdn.example.net/latest.json", false},
      {"https://releases.example.com/latest.json", "http://127.0.0.1:4000/latest.json", false},
      {"https://releases.example.com/latest.json", "https://localhost/latest.json", false},
      {"https://releases.example.com/latest.json", "file:///etc/passwd", false},
      {"http://127.0.0.1:4000/latest.json", "http://127.0.0.1:4000/other.json", true},
      {"http://127.0.0.1:4000/latest.json", "https://cdn.example.net/latest.json", true},
      {"http://127.0.0.1:4000/latest.json", "http://cdn.example.net/latest.json", false},
  };
  for (const auto& c : cases) {
    // Only the starting address is parsed here; the target is handed over as text, so
    // check_update_redirect has to judge its form as well.
    const auto from = shell::parse_url(c.from).value();
    EXPECT_EQ(updater::check_update_redirect(from, c.to, false).ok(), c.followed) << c.from << " -> " << c.to;
  }
  // Test runs of the program stay on loopback.
  EXPECT_FALSE(updater::check_update_redirect(shell::parse_url("http://127.0.0.1:4000/").value(),
                                              "https://cdn.example.net/latest.json", true)
                   .ok());
}

TEST(UpdateRelease, TrustedCommentMustNameVersionAndTarget) {
  struct Case {
    const char* comment;
    bool accepted;
  };
  // Fields may be separated by spaces or tabs and stand in any order, and others such as timestamp
  // are ignored. Both version and target must be present and match in full: 1.0.40 begins with
  // 1.0.4 but is refused. A second, different version is refused even though the first one
  // matches.
  const std::vector<Case> cases = {
      {"version:1.0.4 target:linux-x86_64", true},
      {"timestamp:1700000000\tversion:1.0.4\ttarget:linux-x86_64", true},
      {"target:linux-x86_64 version:1.0.4", true},
      {"version:1.0.2 target:linux-x86_64", false},
      {"version:1.0.4 version:1.0.2 target:linux-x86_64", false},
      {"version:1.0.4", false},
      {"target:linux-x86_64", false},
      {"version:1.0.4 target:windows-x86_64", false},
      {"version:1.0.40 target:linux-x86_64", false},
      {"timestamp:1700000000\tfile:pkg.tar.gz\thashed", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(updater::check_trusted_comment(c.comment, "1.0.4", "linux-x86_64").ok(), c.accepted) << c.comment;
  }
}

TEST(UpdateRelease, UnusableSettingsMakeNoUpdater) {
  // Sets just the endpoints and the target and leaves the other options at their defaults, so a
  // refusal below comes from one of these two.
  const auto make = [](std::vector<std::string> endpoints, std::string target) {
    updater::UpdaterOptions options;
    options.endpoints = std::move(endpoints);
    options.target = std::move(target);
    return updater::Updater::make(std::move(options));
  };
  EXPECT_TRUE(make({"https://example.com/latest.json"}, "linux-x86_64").ok());
  EXPECT_TRUE(make({"http://127.0.0.1:1/latest.json"}, "linux-x86_64").ok());
  EXPECT_FALSE(make({}, "linux-x86_64").ok());
  EXPECT_FALSE(make({"https://example.com/latest.json"}, "").ok());
  // One bad endpoint is enough to refuse the whole list, even when a good one stands before it.
  const auto plain_http = make({"https://example.com/a.json", "http://example.com/latest.json"}, "linux-x86_64");
  ASSERT_FALSE(plain_http.ok());
  EXPECT_NE(plain_http.error().find("is not https"), std::string::npos) << plain_http.error();
}

}  // namespace
