/*
 * Parses the fields of an update notice into an UpdateManifest and checks its signature with
 * libsodium. Each text field is parsed strictly: size, hex digest, and base64 key and signature.
 * Verification rebuilds the signed message from the manifest's version, file name and size plus a
 * digest, then checks the detached Ed25519 signature against the manifest's public key.
 * Sha256Stream hashes a download piece by piece, so its result can be passed to
 * VerifyUpdateManifest in place of the announced digest. Every path that calls libsodium goes
 * through SodiumReady first.
 */
#include "update/manifest.h"

#include <sodium.h>

#include <charconv>

namespace xinglan {
namespace {

bool SodiumReady() {
    // The static is initialised once, even across threads; later calls return the cached result,
    // and sodium_init counts an earlier initialisation as success.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

struct Sha256Stream::State {
    crypto_hash_sha256_state sha;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
    // Makes sure libsodium is initialised before the first hash, since the state may be built
    // before any other call here.
    SodiumReady();
    crypto_hash_sha256_init(&state_->sha);
}
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Add(std::string_view bytes) {
    crypto_hash_sha256_update(&state_->sha, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

Sha256Digest Sha256Stream::Finish() {
    Sha256Digest digest{};
    crypto_hash_sha256_final(&state_->sha, digest.data());
    return digest;
}

std::optional<std::uint64_t> ParseUpdateSize(std::string_view text) {
    // A lone "0" is allowed but "07" is not, so each size has one spelling.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports out of range above 2^64 - 1, as for "18446744073709551616".
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool DecodeBase64Exactly(std::string_view base64, unsigned char* out, std::size_t size) {
    if (!SodiumReady() || base64.empty()) return false;
    std::size_t length = 0;
    const char* end = nullptr;
    // Whitespace listed here is skipped, and decoding more than `size` bytes fails.
    if (sodium_base642bin(out, size, base64.data(), base64.size(), " \r\n\t", &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    // A shorter decode fails the length test; a stop at a stray character before the end fails the
    // end test.
    return length == size && end == base64.data() + base64.size();
}

std::optional<Sha256Digest> ParseSha256Hex(std::string_view text) {
    // 64 hex digits fill the 32 bytes exactly; upper-case digits fall to the else branch and are
    // refused.
    if (text.size() != 64) return std::nullopt;
    Sha256Digest digest{};
    for (std::size_t i = 0; i < 64; ++i) {
        const char c = text[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            return std::nullopt;
        // An even index sets the high nibble and an odd one ORs in the low nibble, so "a3" gives
        // 0xa0 and then 0xa3.
        digest[i / 2] = static_cast<unsigned char>(i % 2 ? digest[i / 2] | v : v << 4);
    }
    return digest;
}

std::optional<UpdateManifest> MakeUpdateManifest(const UpdateInfo& info, std::string_view publicKeyBase64) {
    UpdateManifest manifest;
    const auto size = ParseUpdateSize(info.size);
    const auto digest = ParseSha256Hex(info.digest);
    // Every field is checked before any is copied, so a failure returns no partly filled manifest.
    if (!size || !digest || info.version.empty() || info.newFileName.empty() ||
        !DecodeBase64Exactly(publicKeyBase64, manifest.publicKey.data(), manifest.publicKey.size()) ||
        !DecodeBase64Exactly(info.signature, manifest.signature.data(), manifest.signature.size()))
        return std::nullopt;
    manifest.version = info.version;
    manifest.fileName = info.newFileName;
    manifest.size = *size;
    manifest.digest = *digest;
    return manifest;
}

std::string Sha256Hex(const Sha256Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 0x0F];
    }
    return hex;
}

std::string UpdateManifestMessage(std::string_view version, std::string_view fileName, std::uint64_t size,
                                  const Sha256Digest& digest) {
    // The decimal size and the lower-case hex digest are written in the forms ParseUpdateSize and
    // ParseSha256Hex accept.
    std::string message = "xinglan-update-v1\n";
    message.append(version).append("\n");
    message.append(fileName).append("\n");
    message.append(std::to_string(size)).append("\n");
    message.append(Sha256Hex(digest)).append("\n");
    return message;
}

namespace {

bool VerifyDetached(const std::array<unsigned char, 64>& signature, std::string_view message,
                    const std::array<unsigned char, 32>& publicKey) {
    // False also when libsodium cannot be initialised.
    return SodiumReady() &&
           crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), publicKey.data()) == 0;
}

}  // namespace

bool VerifyUpdateManifest(const UpdateManifest& manifest, const Sha256Digest& digest) {
    // Putting `digest` in place of manifest.digest lets the hash of the downloaded bytes be
    // checked against the same signature.
    const std::string message = UpdateManifestMessage(manifest.version, manifest.fileName, manifest.size, digest);
    return VerifyDetached(manifest.signature, message, manifest.publicKey);
}

bool VerifyWithUpdateKey(std::string_view message, std::string_view signatureBase64,
                         std::string_view publicKeyBase64) {
    std::array<unsigned char, 64> signature{};
    std::array<unsigned char, 32> publicKey{};
    // The key is decoded first, and the signature is checked only when both decode to their exact
    // sizes.
    return DecodeBase64Exactly(publicKeyBase64, publicKey.data(), publicKey.size()) &&
           DecodeBase64Exactly(signatureBase64, signature.data(), signature.size()) &&
           VerifyDetached(signature, message, publicKey);
}

bool VerifyUpdateManifest(const UpdateManifest& manifest) { return VerifyUpdateManifest(manifest, manifest.digest); }

}  // namespace xinglan
