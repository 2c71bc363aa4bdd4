#pragma once
// Whole-program benchmarks: a program started in a home folder of its own,
// as the leader of a process group that its browser engine's processes
// join, and the members of that group as /proc lists them.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo-sites/demo_sites.h"

namespace xinglan::bench {

// The pids of process group `group`.
inline std::vector<pid_t> GroupMembers(pid_t group) {
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // Field 5 (pgrp) comes after the parenthesised command name.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string state;
        long ppid = 0, pgrp = 0;
        rest >> state >> ppid >> pgrp;
        if (pgrp == group) pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

// Makes `home` afresh, with a runtime folder of its own: a copy the user
// has running would otherwise take a start as a second start of the program.
inline void FreshHome(const std::filesystem::path& home) {
    namespace fs = std::filesystem;
    fs::remove_all(home);
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
}

// Starts `args` (the program's path first) with `home` (see FreshHome) as
// its home, data, cache, configuration and runtime folders, its output
// thrown away, as the leader of a new process group.
inline pid_t StartInHome(const std::vector<std::string>& args, const std::filesystem::path& home) {
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// The browser engine as the tests run it, and the demo sites on their fixed
// ports (the program is built against them), shared with the end-to-end
// tests one at a time through their lock. False when the ports are taken.
inline bool ServeDemoOnItsPorts(xinglan::demo::DemoSites& demo, const char* bench) {
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS",
           "--disable-gpu --disable-background-networking --disable-component-update", 0);
    const int lock = open((std::filesystem::temp_directory_path() / "xinglan-demo-ports.lock").c_str(),
                          O_CREAT | O_RDWR, 0666);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) return false;
    if (demo.Start(xinglan::demo::kDefaultBasePort)) return true;
    std::fprintf(stderr, "%s: demo ports are taken\n", bench);
    return false;
}

}  // namespace xinglan::bench
