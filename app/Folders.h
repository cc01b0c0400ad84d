#pragma once

#include <QProcessEnvironment>
#include <QString>

// Where a copy of Lunaveil keeps its files. A portable copy (run from its build folder or from an unpacked
// folder) keeps data.mdb and Temp/ beside its executable. An installed copy must not write into the install
// tree, so it keeps data.mdb in $XDG_DATA_HOME/lunaveil and Temp/ in $XDG_CACHE_HOME/lunaveil, for root as
// for anyone. A copy is installed when its executable lies in the folder the build installs programs to.
struct Folders {
    QString data;    // holds data.mdb
    QString cache;   // holds Temp/, the page cache
    QString problem; // why no folders could be chosen; empty when data and cache are set

    // Both folders at executableFolder.
    static Folders portable(const QString& executableFolder);

    // The user's folders: $XDG_DATA_HOME/lunaveil and $XDG_CACHE_HOME/lunaveil. A variable that is unset,
    // empty or not an absolute path means its default under the home folder ($HOME, else the account's home):
    // ~/.local/share/lunaveil and ~/.cache/lunaveil. With no home folder both are empty; problem says why.
    static Folders installed(const QProcessEnvironment& environment);

    // Creates both folders with their missing parents. False when one cannot be made; the program then goes
    // on, and writing data.mdb fails into the start-up recovery like any unwritable folder.
    bool create() const;
};

// The folder the build installs programs to (CMake's full install bindir, /usr/bin for the package).
QString InstalledProgramFolder();

// The folders of the copy whose executable lies in executableFolder: installed when that folder is
// installedFolder (both compared after resolving symbolic links), portable otherwise.
Folders ChooseFolders(const QString& executableFolder,
                      const QString& installedFolder = InstalledProgramFolder(),
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
