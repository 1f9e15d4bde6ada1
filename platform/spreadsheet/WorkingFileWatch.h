#pragma once

// What the spreadsheet library does with its working files, call by call. It makes each one with open
// and fdopen in the folder it is given, or, where that fails, in $TMPDIR, /tmp or the current folder;
// it writes, reads and closes them with the C library's stream functions and checks few of their
// results; and where it does check, it may set errno to 0 before it returns. So no failure can be told
// after the fact. Its calls of those functions are redirected here instead (LibraryImports.h): while a
// watch is current on the calling thread,
//
// - a working file may be made only in the watch's folder: the library's fallbacks are refused, so its
//   files go nowhere else;
// - the first call on a working file that fails is kept with the errno value it gave, whatever the
//   library makes of it;
// - every stream of a working file is followed from the moment it is made until it is closed, so that
//   what the library leaves open is known exactly: closeLeftOpen() closes that, and only that.
//
// Streams and failures belong to the watch whose folder the file was made in, on whichever thread they
// are used; a stream is only ever used on the thread that made it.

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdio>

class WorkingFileWatch {
public:
    // folder: the folder the library is given for its working files, as it is given. Raises
    // SpreadsheetError when the library's calls cannot be redirected.
    explicit WorkingFileWatch(const QByteArray& folder);
    // Closes whatever the library left open.
    ~WorkingFileWatch();
    WorkingFileWatch(const WorkingFileWatch&) = delete;
    WorkingFileWatch& operator=(const WorkingFileWatch&) = delete;

    // The errno value of the first call on a working file that failed; 0 while none has.
    int failure() const noexcept { return failure_; }
    // Whether the library asked to make a file outside the folder, which was refused: the folder could
    // not take one.
    bool strayed() const noexcept { return strayed_; }

    // Closes every stream of a working file that the library made and has not closed, and the
    // descriptor of every file it made but could not make a stream of. Call it once the library is done
    // with its files: when its close or free function has returned.
    void closeLeftOpen() noexcept;

    // While it lives, the library's calls on this thread are watched by `watch`.
    class Current {
    public:
        explicit Current(WorkingFileWatch& watch) noexcept;
        ~Current();
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;

    private:
        WorkingFileWatch* previous_;
    };

    // The library's calls, as the redirection hands them over.
    int open(const char* path, int flags, unsigned mode) noexcept;
    FILE* streamOf(int fd, const char* mode) noexcept;
    bool madeHere(int fd) const noexcept;
    void fail(int error) noexcept;

private:
    bool holds(const char* path) const noexcept;
    void forget(int fd) noexcept;

    // Descriptors of files made and not yet given a stream; the library has at most two or three
    // working files at a time.
    static constexpr std::size_t kMostMade = 16;

    QByteArray prefix_;  // the folder and a slash
    std::array<int, kMostMade> made_{};
    std::size_t madeCount_ = 0;
    int failure_ = 0;
    bool strayed_ = false;
};
