#pragma once
// What a notice of a newer version means for this copy of the program,
// decided before anything of the update is fetched or shown: a notice that
// does not verify is refused, a copy whose run directory the user cannot
// write (a package install) is told to install the new package, and only
// then is the share page read.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update/manifest.h"
#include "update/update.h"

namespace xinglan {

enum class NoticeVerdict {
    NoUpdate,        // no newer version announced (or no notice)
    Untrusted,       // its manifest does not verify: refused, nothing fetched
    InstallPackage,  // signed, but the run directory is not the user's to write
    Update,          // signed and installable; the download address resolved
};

struct NoticeCheck {
    NoticeVerdict verdict = NoticeVerdict::NoUpdate;
    UpdateInfo info;
};

// The manifest of a notice that may be acted on: a version above this one,
// a plain file name, every field well-formed and signed with `publicKey`.
std::optional<UpdateManifest> TrustedManifest(const UpdateInfo& info, std::string_view publicKeyBase64);

// The verdict on `notice` (as ReadUpdateNotice gives it) for the program
// file `program`. Reads the share page for an Update only.
NoticeCheck CheckNotice(std::optional<UpdateInfo> notice, std::string_view publicKeyBase64,
                        const std::filesystem::path& program);

// "发现新版本 X，请安装新的软件包" (GBK), X the version as the notice gives it.
std::string NewPackageText(std::string_view version);

// The memory of the newest version told to a package install: a file that
// holds that version. True when `version` is not above it.
bool VersionAlreadyTold(const std::filesystem::path& memory, std::string_view version);
// Remembers `version` as told, privately and durably; false when it cannot
// be written.
bool RememberVersionTold(const std::filesystem::path& memory, std::string_view version);

}  // namespace xinglan
