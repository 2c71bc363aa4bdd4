#pragma once
// The signed description of a new version. The notice page gives the size,
// the SHA-256 and a signature; the signature covers
//   "xinglan-update-v1" LF version LF file name LF size LF sha256 hex LF
// with version and file name exactly as the page gives them (GBK bytes), so
// an old signed build cannot be served again as another version or under
// another name.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "update/update.h"

namespace xinglan {

using Sha256Digest = std::array<unsigned char, 32>;

struct UpdateManifest {
    std::string version;
    std::string fileName;
    std::uint64_t size = 0;
    std::array<unsigned char, 32> digest{};  // what the download must hash to
    std::array<unsigned char, 64> signature{};
    std::array<unsigned char, 32> publicKey{};
};

// The size field: plain decimal digits, no sign, no leading zero, no
// overflow. Anything else is malformed.
std::optional<std::uint64_t> ParseUpdateSize(std::string_view text);

// Decodes standard base64 (line breaks and spaces ignored) into exactly
// `size` bytes; false for anything else.
bool DecodeBase64Exactly(std::string_view base64, unsigned char* out, std::size_t size);

// Exactly 64 lower-case hexadecimal digits; anything else is malformed.
std::optional<Sha256Digest> ParseSha256Hex(std::string_view text);

// The manifest of `info` under the profile's key; nothing when the key is
// missing or malformed or a field of the notice is (the digest included).
std::optional<UpdateManifest> MakeUpdateManifest(const UpdateInfo& info, std::string_view publicKeyBase64);

// The bytes the signature covers.
std::string UpdateManifestMessage(std::string_view version, std::string_view fileName, std::uint64_t size,
                                  const Sha256Digest& digest);

// True when the manifest's signature verifies over its message with
// `digest` in it.
bool VerifyUpdateManifest(const UpdateManifest& manifest, const Sha256Digest& digest);
// The same with the digest the notice gave: checked before anything is
// downloaded; the download must then hash to manifest.digest.
bool VerifyUpdateManifest(const UpdateManifest& manifest);

// True when `signatureBase64` is the update key's signature over `message`;
// false for a missing or malformed key or signature.
bool VerifyWithUpdateKey(std::string_view message, std::string_view signatureBase64,
                         std::string_view publicKeyBase64);

std::string Sha256Hex(const Sha256Digest& digest);

// SHA-256 over bytes that arrive piece by piece.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    void Add(std::string_view bytes);
    Sha256Digest Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace xinglan
