/*
 * Decides what a fetched notice leads to: refused, "install the package", or a full update with
 * its download address resolved. It also keeps a small file recording the newest version already
 * told to a package install, so that notice is shown once per version.
 */
#include "update/notice_check.h"

#include "files/durable_file.h"
#include "text/text.h"
#include "update/install.h"
#include "update/replace.h"

namespace xinglan {
namespace fs = std::filesystem;

std::optional<UpdateManifest> TrustedManifest(const UpdateInfo& info, std::string_view publicKeyBase64) {
    auto manifest = MakeUpdateManifest(info, publicKeyBase64);
    // A signed notice for a version not above this one is still refused, so an older signed build
    // cannot be offered again.
    if (!manifest || !IsNewerVersion(manifest->version) || !IsPlainFileName(manifest->fileName) ||
        !VerifyUpdateManifest(*manifest))
        return std::nullopt;
    return manifest;
}

NoticeCheck CheckNotice(std::optional<UpdateInfo> notice, std::string_view publicKeyBase64,
                        const fs::path& program) {
    if (!notice) return {};
    NoticeCheck check{NoticeVerdict::Untrusted, std::move(*notice)};
    // An untrusted verdict keeps the notice's info but nothing further is done with it.
    if (!TrustedManifest(check.info, publicKeyBase64)) return check;
    // The writability check comes before the share page is fetched, so a package install makes no
    // further request.
    if (!RunDirectoryWritable(program.parent_path())) {
        check.verdict = NoticeVerdict::InstallPackage;
        return check;
    }
    check.verdict = NoticeVerdict::Update;
    check.info.downloadAddress = ResolveShareLink(check.info.shareAddress);
    return check;
}

std::string NewPackageText(std::string_view version) {
    return Gbk("发现新版本 ") + std::string(version) + Gbk("，请安装新的软件包");
}

bool VersionAlreadyTold(const fs::path& memory, std::string_view version) {
    const std::optional<std::string> told = ReadWholeFile(memory);
    if (!told) return false;
    // Only the first line counts; with "1.2.0\n" stored, version "1.2" compares equal and counts
    // as told.
    const std::string_view line = std::string_view(*told).substr(0, told->find('\n'));
    const std::optional<int> order = CompareVersions(version, line);
    // An unparsable version on either side counts as not told, so the user is told again.
    return order && *order <= 0;
}

bool RememberVersionTold(const fs::path& memory, std::string_view version) {
    // ReplaceFileDurably's result tests false on success, hence the negation.
    return !ReplaceFileDurably(memory, std::string(version) + "\n");
}

}  // namespace xinglan
