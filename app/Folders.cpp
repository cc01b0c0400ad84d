#include "Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

namespace {

const QString ProgramFolderName = QStringLiteral("lunaveil");

// The home folder: $HOME when it is an absolute path, else the account's entry in the user database.
QString homeFolder(const QProcessEnvironment& environment) {
    const QString home = environment.value(QStringLiteral("HOME"));
    if (QDir::isAbsolutePath(home))
        return QDir::cleanPath(home);
    if (const passwd* account = ::getpwuid(::getuid());
        account && account->pw_dir && account->pw_dir[0] == '/')
        return QDir::cleanPath(QFile::decodeName(account->pw_dir));
    return {};
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are to be ignored), else the
// default under home.
QString baseFolder(const QProcessEnvironment& environment, const QString& variable, const QString& home,
                   const QString& underHome) {
    const QString value = environment.value(variable);
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return home.isEmpty() ? QString() : home + underHome;
}

// The path with symbolic links resolved, or the cleaned path when it does not exist.
QString resolved(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

} // namespace

Folders Folders::portable(const QString& executableFolder) {
    return {executableFolder, executableFolder, {}};
}

Folders Folders::installed(const QProcessEnvironment& environment) {
    const QString home = homeFolder(environment);
    const QString data = baseFolder(environment, QStringLiteral("XDG_DATA_HOME"), home, "/.local/share");
    const QString cache = baseFolder(environment, QStringLiteral("XDG_CACHE_HOME"), home, "/.cache");
    if (data.isEmpty() || cache.isEmpty())
        return {{}, {}, QStringLiteral("no home folder: set HOME, or XDG_DATA_HOME and XDG_CACHE_HOME")};
    return {data + '/' + ProgramFolderName, cache + '/' + ProgramFolderName, {}};
}

bool Folders::create() const {
    return !data.isEmpty() && !cache.isEmpty() && QDir().mkpath(data) && QDir().mkpath(cache);
}

QString InstalledProgramFolder() {
    return QStringLiteral(VELMORA_INSTALLED_PROGRAM_FOLDER);
}

Folders ChooseFolders(const QString& executableFolder, const QString& installedFolder,
                      const QProcessEnvironment& environment) {
    if (!installedFolder.isEmpty() && resolved(executableFolder) == resolved(installedFolder))
        return Folders::installed(environment);
    return Folders::portable(executableFolder);
}
