// The update's download: 32 MB from a loopback host written to a file as the
// plain downloader does, against the same bytes taken by the update, which
// also hashes them, caps them at the signed size and checks them against the
// signed digest (it stops once they are verified, before the countdown).
// Also the copy into the run directory, which hashes the bytes again.

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <stop_token>
#include <string>

#include "support/http_fixture.h"
#include "update/download.h"
#include "update/install.h"
#include "update/manifest.h"
#include "update/updater.h"

namespace {
namespace fs = std::filesystem;

// Serves the kSize bytes of Program (32 << 20 = 33,554,432) from a loopback host and times three
// readers of them, each reporting kSize bytes per iteration as throughput. Program, FileHost and
// Scratch each build their result on first call and return it afterwards, so the buffer, the
// served file and the temporary directory are shared by all benchmarks. NullSink ignores progress
// and countdown and turns the update's verification into a stop request on whichever stop_source
// it currently points at.
constexpr std::size_t kSize = std::size_t{32} << 20;

const std::string& Program() {
    static const std::string bytes = [] {
        std::string b(kSize, '\0');
        // Every byte is filled from its index; built once, then every caller shares this buffer.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 31 + i / 4093);
        return b;
    }();
    return bytes;
}

xinglan::test::HttpFixture& FileHost() {
    // Built and started on first call; later calls reuse the running host.
    static xinglan::test::HttpFixture* site = [] {
        auto* fixture = new xinglan::test::HttpFixture;
        fixture->Page("/file", Program(), "application/octet-stream");
        fixture->Start();
        return fixture;
    }();
    return *site;
}

fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "xinglan-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory; the static
        // keeps that one directory for all benchmarks.
        return fs::path(mkdtemp(pattern.data()));
    }();
    return dir;
}

struct NullSink : xinglan::UpdateSink {
    std::stop_source* stop = nullptr;
    void Progress(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) override {}
    void Verified() override {
        // With no stop_source bound, Verified does nothing.
        if (stop) stop->request_stop();
    }
    void Countdown(std::string) override {}
};

void BM_PlainDownload(benchmark::State& state) {
    const std::string url = FileHost().Url("/file");
    for (auto _ : state) {
        // Each iteration rewrites the same file; it passes only when Complete with exactly kSize
        // bytes.
        const auto outcome = xinglan::DownloadFile(url, Scratch() / "plain", {});
        if (outcome.result != xinglan::DownloadResult::Complete || outcome.downloaded != kSize)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_PlainDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VerifiedDownload(benchmark::State& state) {
    fs::create_directories(Scratch() / "run");
    xinglan::UpdateJob job;
    job.info.downloadAddress = FileHost().Url("/file");
    job.info.version = "1.6";
    job.info.newFileName = "newver";
    // The manifest carries the size as decimal text, here "33554432".
    job.info.size = std::to_string(kSize);
    xinglan::Sha256Stream hash;
    hash.Add(Program());
    const xinglan::Sha256Digest digest = hash.Finish();
    job.info.digest = xinglan::Sha256Hex(digest);
    // A key pair of the benchmark's own signs the manifest.
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES];
    if (sodium_init() < 0) state.SkipWithError("no libsodium");
    crypto_sign_keypair(pk, sk);
    // Built from the same version, file name, size and digest as job.info, so the signed message
    // agrees with the fields set above.
    const std::string message = xinglan::UpdateManifestMessage("1.6", "newver", kSize, digest);
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    char b64[128];
    // A 64-byte signature takes 89 base64 characters with its terminator, within b64's 128; the
    // string copies it before the buffer is reused for the key.
    job.info.signature = sodium_bin2base64(b64, sizeof b64, sig, sizeof sig, sodium_base64_VARIANT_ORIGINAL);
    job.publicKey = sodium_bin2base64(b64, sizeof b64, pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL);
    job.program = Scratch() / "run" / "xinglan";
    NullSink sink;
    for (auto _ : state) {
        auto staging = xinglan::StagingDirectory::Create(Scratch());
        // A fresh stop_source each iteration: once stopped it stays stopped, so reusing one would
        // hand later runs an already stopped token.
        std::stop_source stop;
        sink.stop = &stop;
        const auto outcome = xinglan::RunUpdate(job, *staging, sink, stop.get_token());
        if (outcome.bytesTaken != kSize) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_VerifiedDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InstallVerifiedCopy(benchmark::State& state) {
    // Staged once outside the loop; every iteration copies from this same descriptor.
    auto staging = xinglan::StagingDirectory::Create(Scratch());
    // pwrite at offset 0 leaves the file offset untouched; a short write skips the whole
    // benchmark.
    if (::pwrite(staging->fd(), Program().data(), Program().size(), 0) != static_cast<ssize_t>(kSize)) {
        state.SkipWithError("cannot write");
        return;
    }
    xinglan::Sha256Stream hash;
    hash.Add(Program());
    const xinglan::Sha256Digest digest = hash.Finish();
    const fs::path target = Scratch() / "installed";
    for (auto _ : state) {
        // Removed first so every iteration installs into an absent path.
        fs::remove(target);
        if (xinglan::InstallVerified(staging->fd(), digest, target, Scratch() / "none"))
            state.SkipWithError("install failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_InstallVerifiedCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
