#pragma once
// Self-update: what the version check found, the download worker, the
// download's temporary file, and the program file the update replaces.

#include <filesystem>

#include "platform/generation.h"
#include "platform/worker.h"
#include "update/update.h"

namespace xinglan {

class SingleInstance;

struct UpdateSession {
    UpdateInfo info;
    // Counts version checks: only the latest one's answer is taken.
    Generation checkGeneration;
    Worker worker;
    std::filesystem::path downloadPath;
    // Empty: this program's own file; tests point it at a copy.
    std::filesystem::path programPath;
    // The single-program socket this program listens on, which an update
    // hands to the new program (none in tests).
    SingleInstance* singleInstance = nullptr;
};

}  // namespace xinglan
