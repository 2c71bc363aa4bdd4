// The signed manifest of an update. The program checks signatures with
// libsodium; the signatures here are made by an independent tool, the
// OpenSSL command line, over the manifest bytes written out by hand.
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "support/file_bytes.h"
#include "text/text.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Same helper as in the install tests: one Add, then Finish.
Sha256Digest DigestOf(const std::string& bytes) {
    Sha256Stream hash;
    hash.Add(bytes);
    return hash.Finish();
}

// The empty and "abc" inputs have the standard SHA-256 digests. The second half feeds 100000 bytes
// in pieces whose lengths follow step*3 % 10007 + 1, that is 1, 4, 13, 40, 121, and so on, so the
// pieces end at many different offsets within 64-byte blocks. substr clamps the last piece to the
// end of the string.
TEST(Sha256, KnownDigestsPieceByPiece) {
    EXPECT_EQ(Sha256Hex(DigestOf("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex(DigestOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The same bytes in uneven pieces.
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    Sha256Stream pieces;
    for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 10007 + 1)
        pieces.Add(std::string_view(bytes).substr(at, step));
    EXPECT_EQ(pieces.Finish(), DigestOf(bytes));
}

// Only plain ASCII digits are taken, with no sign, space, exponent, prefix or leading zero (a lone
// "0" is allowed), up to 2^64-1. One more overflows and is refused, as are full-width digits in
// GBK.
TEST(UpdateSize, PlainDecimalOnly) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"1", 1},
        {"187500", 187500},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"012", std::nullopt},
        {"+12", std::nullopt},
        {"-1", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {Gbk("１２"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseUpdateSize(c.text), c.value) << c.text;
}

// The signed message is fixed text: the tag line, version, file name, decimal size and lowercase
// hex digest, each ended by \n. The GBK bytes of version and name are kept as they are.
TEST(ManifestMessage, ExactBytes) {
    const std::string version = Gbk("1.6正式版");
    const std::string name = Gbk("星澜1.6");
    EXPECT_EQ(UpdateManifestMessage(version, name, 3, DigestOf("abc")),
              "xinglan-update-v1\n" + version + "\n" + name +
                  "\n3\nba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
}

// Makes, once for the whole suite, a temporary folder holding two Ed25519 keys from openssl.
// key.pem signs the notices, and other.pem gives a second key for the refusal tests. Every helper
// runs openssl there through std::system and overwrites the shared files message, sig.bin and
// pub.raw, so each result is read before the next call.
class OpenSslSigner : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "xinglan-sig-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why pattern is a mutable string passed
        // through data().
        dir_ = new fs::path(mkdtemp(pattern.data()));
        ASSERT_EQ(Run("openssl genpkey -algorithm ed25519 -out key.pem"), 0);
        ASSERT_EQ(Run("openssl genpkey -algorithm ed25519 -out other.pem"), 0);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }

    static int Run(const std::string& command) {
        // The folder is put in single quotes for the shell, stderr is discarded, and a status of 0
        // from std::system means the command succeeded.
        return std::system(("cd '" + dir_->string() + "' && " + command + " 2>/dev/null").c_str());
    }
    // The raw 32-byte public key is the end of its DER form.
    static std::string PublicKey(const std::string& pem) {
        EXPECT_EQ(Run("openssl pkey -in " + pem + " -pubout -outform DER | tail -c 32 > pub.raw"), 0);
        // The raw key is returned in Base64, the form MakeUpdateManifest takes for its key
        // argument.
        return Base64Encode(ReadFileBytes(*dir_ / "pub.raw"));
    }
    static std::string Sign(const std::string& pem, const std::string& message) {
        WriteFileBytes(*dir_ / "message", message);
        // -rawin makes openssl sign the message bytes themselves, which Ed25519 requires; sig.bin
        // then holds the 64-byte signature.
        EXPECT_EQ(Run("openssl pkeyutl -sign -rawin -inkey " + pem + " -in message -out sig.bin"), 0);
        return Base64Encode(ReadFileBytes(*dir_ / "sig.bin"));
    }

    // What the notice page gives for `program`, signed by `pem`.
    static UpdateInfo Notice(const std::string& program, const std::string& pem = "key.pem") {
        UpdateInfo info;
        info.version = "1.6";
        info.newFileName = Gbk("星澜1.6");
        info.size = std::to_string(program.size());
        info.digest = Sha256Hex(DigestOf(program));
        info.signature = Sign(pem, "xinglan-update-v1\n1.6\n" + info.newFileName + "\n" + info.size + "\n" +
                                       Sha256Hex(DigestOf(program)) + "\n");
        return info;
    }

    static fs::path* dir_;
};
fs::path* OpenSslSigner::dir_ = nullptr;

// VerifyUpdateManifest without a digest checks the signature over the notice fields; given a
// downloaded digest, it also requires that digest to match.
TEST_F(OpenSslSigner, AcceptsOnlyTheSignedManifest) {
    std::string program(300000, '\0');
    for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 7 + i / 251);
    const std::string key = PublicKey("key.pem");
    const UpdateInfo info = Notice(program);
    const auto manifest = MakeUpdateManifest(info, key);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->size, program.size());
    EXPECT_EQ(manifest->digest, DigestOf(program));
    // Checked from the notice alone, before any download.
    EXPECT_TRUE(VerifyUpdateManifest(*manifest));
    EXPECT_TRUE(VerifyUpdateManifest(*manifest, DigestOf(program)));

    // One flipped byte anywhere, one byte more or less.
    for (const std::size_t at : {std::size_t{0}, program.size() / 2, program.size() - 1}) {
        std::string flipped = program;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
        EXPECT_FALSE(VerifyUpdateManifest(*manifest, DigestOf(flipped))) << at;
    }
    EXPECT_FALSE(VerifyUpdateManifest(*manifest, DigestOf(program + '\0')));

    // The same signature offered for another version, name or size.
    struct Case {
        const char* name;
        void (*change)(UpdateInfo&);
    };
    const Case cases[] = {
        {"another version", [](UpdateInfo& i) { i.version = "1.7"; }},
        {"another file name", [](UpdateInfo& i) { i.newFileName = "xinglan"; }},
        {"a size one larger", [](UpdateInfo& i) { i.size = std::to_string(std::stoull(i.size) + 1); }},
    };
    // Each change keeps the original signature. MakeUpdateManifest still accepts the fields, and
    // only verification refuses them, with or without the program's digest.
    for (const Case& c : cases) {
        UpdateInfo changed = info;
        c.change(changed);
        const auto other = MakeUpdateManifest(changed, key);
        ASSERT_TRUE(other) << c.name;
        EXPECT_FALSE(VerifyUpdateManifest(*other)) << c.name;
        EXPECT_FALSE(VerifyUpdateManifest(*other, DigestOf(program))) << c.name;
    }
    // The notice's digest of other bytes under the same signature.
    UpdateInfo otherDigest = info;
    otherDigest.digest = Sha256Hex(DigestOf(program + "x"));
    ASSERT_TRUE(MakeUpdateManifest(otherDigest, key));
    // The signed message contains the notice's digest, so a digest of other bytes fails under the
    // original signature before any download.
    EXPECT_FALSE(VerifyUpdateManifest(*MakeUpdateManifest(otherDigest, key)));
}

// Only 64 lowercase hex digits parse, and the parse round-trips through Sha256Hex. Empty input, 63
// or 65 characters, upper case, a leading space, and a "g" are refused.
TEST(Sha256HexField, ExactlySixtyFourLowerCaseHexDigits) {
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    ASSERT_TRUE(ParseSha256Hex(abc));
    EXPECT_EQ(Sha256Hex(*ParseSha256Hex(abc)), abc);
    std::string upper = abc;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& bad : {std::string(), abc.substr(1), abc + "0", upper, " " + abc.substr(1),
                                   abc.substr(0, 63) + "g"})
        EXPECT_FALSE(ParseSha256Hex(bad)) << bad;
}

TEST_F(OpenSslSigner, WrongKeyOrMalformedFieldsAreRefused) {
    const std::string program = "#!/bin/sh\necho new\n";
    const std::string key = PublicKey("key.pem");
    const std::string otherKey = PublicKey("other.pem");
    const UpdateInfo info = Notice(program);
    ASSERT_TRUE(MakeUpdateManifest(info, key));

    // MakeUpdateManifest accepts a signature made with the wrong key and a manifest built under
    // the wrong public key; both are refused only at verification.
    const auto byOther = MakeUpdateManifest(Notice(program, "other.pem"), key);
    ASSERT_TRUE(byOther);
    EXPECT_FALSE(VerifyUpdateManifest(*byOther, DigestOf(program)));
    const auto underOther = MakeUpdateManifest(info, otherKey);
    ASSERT_TRUE(underOther);
    EXPECT_FALSE(VerifyUpdateManifest(*underOther, DigestOf(program)));

    struct Case {
        const char* name;
        std::string signature, size, version, fileName, key;
    };
    // Each row keeps the rest of the fields valid and changes one of them, so each refusal comes
    // from MakeUpdateManifest itself.
    const std::string& s = info.signature;
    const Case cases[] = {
        {"no key in the profile", s, info.size, "1.6", info.newFileName, ""},
        {"short key", s, info.size, "1.6", info.newFileName, key.substr(0, 40)},
        {"key with junk", s, info.size, "1.6", info.newFileName, key + "AAAA"},
        {"no signature", "", info.size, "1.6", info.newFileName, key},
        {"short signature", s.substr(0, 80), info.size, "1.6", info.newFileName, key},
        {"not base64", std::string(s.size(), '!'), info.size, "1.6", info.newFileName, key},
        {"url-safe alphabet", "-_" + s.substr(2), info.size, "1.6", info.newFileName, key},
        {"no size", s, "", "1.6", info.newFileName, key},
        {"size with a unit", s, info.size + "B", "1.6", info.newFileName, key},
        {"no version", s, info.size, "", info.newFileName, key},
        {"no file name", s, info.size, "1.6", "", key},
    };
    // An empty digest, 62 characters, or 64 upper-case letters does not parse as a digest, so no
    // manifest is made.
    for (const std::string& digest : {std::string(), info.digest.substr(2), std::string(64, 'A')}) {
        UpdateInfo changed = info;
        changed.digest = digest;
        EXPECT_FALSE(MakeUpdateManifest(changed, key)) << "digest " << digest;
    }
    for (const Case& c : cases) {
        UpdateInfo changed = info;
        changed.signature = c.signature;
        changed.size = c.size;
        changed.version = c.version;
        changed.newFileName = c.fileName;
        EXPECT_FALSE(MakeUpdateManifest(changed, c.key)) << c.name;
    }
}

TEST_F(OpenSslSigner, LineBreaksInTheBase64AreIgnored) {
    const std::string key = PublicKey("key.pem");
    UpdateInfo info = Notice("payload");
    // A CR LF is inserted at offset 44 of the 88-character Base64 of the 64-byte signature; it is
    // skipped, and the manifest still verifies.
    info.signature.insert(44, "\r\n");
    const auto manifest = MakeUpdateManifest(info, key);
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(VerifyUpdateManifest(*manifest, DigestOf("payload")));
}

}  // namespace
}  // namespace xinglan
