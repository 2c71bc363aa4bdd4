#pragma once
// The user's own desktop tools, stood in for by small scripts in a folder of
// the test's: outside players on PATH and a torrent client registered as the
// desktop's magnet handler (a desktop entry and mimeapps.list, found by
// xdg-mime and xdg-open as on a user's desktop). Each stand-in writes the
// arguments it was started with to a file of its own, NUL after each, and
// the test waits for that file. The environment is put back at the end.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace xinglan::test {

class DesktopStandIns {
public:
    // With `systemTools` the system's folders stay on PATH after the
    // stand-ins' own (xdg-open needs a shell's tools); without, PATH holds
    // the stand-ins only, so a player installed on the machine is not found.
    explicit DesktopStandIns(bool systemTools = true) {
        const QString root = dir_.path();
        for (const char* sub : {"bin", "data/applications", "config", "system-data", "system-config"})
            QDir().mkpath(root + "/" + sub);
        Set("PATH", root + "/bin" + (systemTools ? ":/usr/local/bin:/usr/bin:/bin" : ""));
        Set("XDG_DATA_HOME", root + "/data");
        Set("XDG_CONFIG_HOME", root + "/config");
        // Nothing registered on the machine answers for the test.
        Set("XDG_DATA_DIRS", root + "/system-data");
        Set("XDG_CONFIG_DIRS", root + "/system-config");
        // The desktop-neutral way of xdg-utils, and no browser to fall back on.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER"})
            Unset(name);
    }
    ~DesktopStandIns() {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    DesktopStandIns(const DesktopStandIns&) = delete;
    DesktopStandIns& operator=(const DesktopStandIns&) = delete;

    // An outside player `name` on PATH.
    void AddPlayer(const QString& name) { WriteRecorder(dir_.path() + "/bin/" + name, name); }

    // A torrent client registered as the handler of magnet links.
    void RegisterMagnetHandler() { RegisterSchemeHandler(QStringLiteral("magnet"), QStringLiteral("client")); }

    // A stand-in `name` registered as the desktop's handler of `scheme`
    // links (x-scheme-handler), as a program installed for them would be.
    void RegisterSchemeHandler(const QString& scheme, const QString& name) {
        const QString program = dir_.path() + "/bin/stand-in-" + name;
        WriteRecorder(program, name);
        WriteFile(dir_.path() + "/data/applications/stand-in-" + name + ".desktop",
                  "[Desktop Entry]\nType=Application\nName=Stand-in " + name.toUtf8() + "\nExec=" +
                      program.toUtf8() + " %u\nMimeType=x-scheme-handler/" + scheme.toUtf8() +
                      ";\nNoDisplay=true\n");
        defaults_ += "x-scheme-handler/" + scheme.toUtf8() + "=stand-in-" + name.toUtf8() + ".desktop\n";
        WriteFile(dir_.path() + "/config/mimeapps.list", "[Default Applications]\n" + defaults_);
    }

    // The arguments the stand-in `name` ("client" for the torrent client)
    // was started with, once it has run.
    std::optional<std::vector<std::string>> WaitForArguments(const QString& name, int timeoutMs = 20000) {
        const QString path = ArgumentsFile(name);
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(path)) {
            if (clock.elapsed() > timeoutMs) return std::nullopt;
            QTest::qWait(20);
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray bytes = file.readAll();
        std::vector<std::string> arguments;
        qsizetype start = 0;
        for (qsizetype end; (end = bytes.indexOf('\0', start)) >= 0; start = end + 1)
            arguments.emplace_back(bytes.constData() + start, static_cast<std::size_t>(end - start));
        return arguments;
    }
    bool Started(const QString& name) const { return QFile::exists(ArgumentsFile(name)); }
    // Forgets what the stand-ins were started with.
    void Clear() {
        for (const QString& f : QDir(dir_.path()).entryList({QStringLiteral("*.args")}, QDir::Files))
            QFile::remove(dir_.path() + "/" + f);
    }

private:
    QString ArgumentsFile(const QString& name) const { return dir_.path() + "/" + name + ".args"; }

    // The file appears whole or not at all: written aside, then renamed.
    void WriteRecorder(const QString& path, const QString& name) {
        const QByteArray out = ArgumentsFile(name).toUtf8();
        WriteFile(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + out + ".part' && mv '" + out + ".part' '" +
                            out + "'\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
    }
    void Remember(const char* name) {
        if (saved_.count(name)) return;
        saved_[name] =
            qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    void Set(const char* name, const QString& value) {
        Remember(name);
        qputenv(name, value.toUtf8());
    }
    void Unset(const char* name) {
        Remember(name);
        qunsetenv(name);
    }

    QTemporaryDir dir_;
    QByteArray defaults_;  // the lines of mimeapps.list's default applications
    std::map<std::string, std::optional<QByteArray>> saved_;
};

}  // namespace xinglan::test
