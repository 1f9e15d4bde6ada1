#pragma once

// The calls that tell one file system from another (statfs, fstatfs) failing for chosen folders, as they
// may on a network disk that stops answering: this executable defines them itself. The program then
// takes such a folder for one on a FUSE or network disk, which risks nothing.

#include <QStringList>

// The file systems of `folders` cannot be told while it lives; with `andWhatIsInThem`, nor those of the
// files and folders anywhere under them.
class UnknownFileSystems {
public:
    explicit UnknownFileSystems(const QStringList& folders, bool andWhatIsInThem = false);
    ~UnknownFileSystems();
    UnknownFileSystems(const UnknownFileSystems&) = delete;
    UnknownFileSystems& operator=(const UnknownFileSystems&) = delete;
};
