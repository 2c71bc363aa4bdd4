// The program checks signatures with libsodium; the signatures here are made
// by an independent tool, the OpenSSL command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/file_bytes.h"
#include "text/text.h"
#include "update/replace.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Fixture that makes Ed25519 keys and signatures with the OpenSSL command line in one temporary
// directory, shared by every test of the suite. All helpers run there, so relative names such as
// key.pem and sig.bin resolve inside it.
class OpenSslSigner : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "xinglan-sig-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, which is why the pattern is a mutable string. The
        // result is kept in a static pointer because it is set up once for the whole suite.
        dir_ = new fs::path(mkdtemp(pattern.data()));
        // Two independent keys: key.pem signs the program, and other.pem supplies the wrong-key
        // and foreign-signature cases.
        ASSERT_EQ(Run("openssl genpkey -algorithm ed25519 -out key.pem"), 0);
        ASSERT_EQ(Run("openssl genpkey -algorithm ed25519 -out other.pem"), 0);
    }
    static void TearDownTestSuite() {
        // Removes the keys, the program file and every signature written during the suite.
        fs::remove_all(*dir_);
        delete dir_;
    }

    static int Run(const std::string& command) {
        // Every command runs from the suite directory with its errors silenced. The return is the
        // shell's status, so 0 means the command succeeded.
        return std::system(("cd '" + dir_->string() + "' && " + command + " 2>/dev/null").c_str());
    }
    // The raw 32-byte public key is the end of its DER form.
    static std::string PublicKey(const std::string& pem) {
        // Piping through tail -c 32 keeps only the last 32 bytes of the DER output, which is the
        // bare key.
        EXPECT_EQ(Run("openssl pkey -in " + pem + " -pubout -outform DER | tail -c 32 > pub.raw"), 0);
        return Base64Encode(ReadFileBytes(*dir_ / "pub.raw"));
    }
    static std::string Sign(const std::string& pem, const fs::path& file) {
        // -rawin signs the file's bytes themselves, as Ed25519 needs, rather than a digest
        // computed beforehand.
        EXPECT_EQ(
            Run("openssl pkeyutl -sign -rawin -inkey " + pem + " -in '" + file.string() + "' -out sig.bin"),
            0);
        return Base64Encode(ReadFileBytes(*dir_ / "sig.bin"));
    }
    static fs::path Program(const std::string& bytes) {
        // Every call overwrites the same file, so a signature is always checked against the bytes
        // written last.
        const fs::path file = *dir_ / "program";
        WriteFileBytes(file, bytes);
        return file;
    }

    static fs::path* dir_;
};
fs::path* OpenSslSigner::dir_ = nullptr;

TEST_F(OpenSslSigner, AcceptsOnlyTheSignedBytesUnderTheRightKey) {
    std::string bytes(300000, '\0');
    // Fills 300000 bytes with a varying pattern, so that flipping a byte at the start, middle or
    // end changes real content.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    const fs::path file = Program(bytes);
    const std::string key = PublicKey("key.pem");
    const std::string signature = Sign("key.pem", file);

    EXPECT_TRUE(IsWellFormedSignature(signature, key));
    EXPECT_TRUE(VerifyUpdateSignature(file, signature, key));

    // One flipped byte anywhere.
    for (const std::size_t at : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
        // Flipping the lowest bit at the first, middle and last byte shows the signature covers
        // the whole file.
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
        EXPECT_FALSE(VerifyUpdateSignature(Program(flipped), signature, key)) << at;
    }
    // One byte more or less.
    EXPECT_FALSE(VerifyUpdateSignature(Program(bytes + '\0'), signature, key));
    // Dropping the first byte shifts every byte that follows; the line above adds a trailing byte
    // instead.
    EXPECT_FALSE(VerifyUpdateSignature(Program(bytes.substr(1)), signature, key));
}

TEST_F(OpenSslSigner, RefusesMissingOrMalformedKeysAndSignatures) {
    const fs::path file = Program("#!/bin/sh\necho new\n");
    const std::string key = PublicKey("key.pem");
    const std::string otherKey = PublicKey("other.pem");
    const std::string signature = Sign("key.pem", file);
    const std::string otherSignature = Sign("other.pem", file);
    ASSERT_TRUE(VerifyUpdateSignature(file, signature, key));

    struct Case {
        std::string name, signature, key;
    };
    // Each case changes only the signature or the key. All must fail, even though the file is
    // exactly the one key.pem signed.
    const Case cases[] = {
        {"wrong key", signature, otherKey},
        {"signed by another key", otherSignature, key},
        {"empty key", signature, ""},
        {"empty signature", "", key},
        {"short key", signature, key.substr(0, 40)},
        {"key with junk", signature, key + "AAAA"},
        {"short signature", signature.substr(0, 80), key},
        {"not base64", std::string(signature.size(), '!'), key},
        {"url-safe alphabet", "-_" + signature.substr(2), key},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(VerifyUpdateSignature(file, c.signature, c.key)) << c.name;
    }
    EXPECT_FALSE(IsWellFormedSignature("", key));
    EXPECT_FALSE(IsWellFormedSignature(signature, ""));
    EXPECT_FALSE(IsWellFormedSignature(signature.substr(0, 80), key));
    // A file that does not exist is refused rather than read as empty.
    EXPECT_FALSE(VerifyUpdateSignature(*dir_ / "no-such-file", signature, key));
}

TEST_F(OpenSslSigner, LineBreaksInTheBase64AreIgnored) {
    const fs::path file = Program("payload");
    const std::string key = PublicKey("key.pem");
    std::string signature = Sign("key.pem", file);
    // An Ed25519 signature is 64 bytes, which is 88 Base64 characters, so inserting CRLF after
    // character 44 splits it in the middle.
    signature.insert(44, "\r\n");
    EXPECT_TRUE(VerifyUpdateSignature(file, signature, key));
}

}  // namespace
}  // namespace xinglan
