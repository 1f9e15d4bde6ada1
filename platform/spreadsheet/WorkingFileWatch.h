#pragma once

// The spreadsheet library's working files, followed call by call. The library makes each with open and
// fdopen in the folder it is given (or, where that fails, in $TMPDIR, /tmp or the current folder),
// writes, reads and closes them with the C library's stream functions, checks few of their results, and
// may set errno to 0 before it returns: no failure of them can be told after the fact. So its calls
// reach the watch current on the calling thread instead (LibraryRedirection.h), which
//
// - lets a working file be made only in the watch's folder, so the library's fallbacks are refused;
// - keeps the first call on a working file that fails, with its errno value and the file's name;
// - follows every stream of a working file until it is closed, so that closeLeftOpen() closes what the
//   library left open, and only that;
// - where deletes wait (Deletes::WhenClosed), answers the library's delete of a working file it holds
//   open EBUSY, as a network share that refuses it would, and deletes the file by its name once it is
//   closed; and has a stream that moves to read what it wrote go on through a descriptor of the file
//   opened after the writes (readAfresh);
// - where the caller holds the workbook's file open, hands the library's open of that name a stream over
//   the held descriptor (DocumentStream.h) instead.
//
// Names are kept without allocating (the library's are 14 bytes): the redirected calls run inside the
// library, where nothing may throw. A stream belongs to the watch whose folder it was made in, on
// whichever thread, and is used only on the thread that made it.

#include "platform/spreadsheet/DocumentStream.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdio>

class WorkingFileWatch {
public:
    // When the library's deletes of its open working files are carried out: as it asks, or once each
    // file is closed (WorkingFolder::keepsNamesUntilClosed).
    enum class Deletes { AtOnce, WhenClosed };

    // folder: the folder the library is given for its working files, as it is given. document: the
    // name the library is given for the workbook's file, and documentFd the caller's descriptor of that
    // file, open for writing, or -1 where the library is to open it by its name. Raises SpreadsheetError
    // when the library's calls cannot be redirected.
    explicit WorkingFileWatch(const QByteArray& folder, const QByteArray& document = {}, int documentFd = -1,
                              Deletes deletes = Deletes::AtOnce);
    // Closes whatever the library left open.
    ~WorkingFileWatch();
    WorkingFileWatch(const WorkingFileWatch&) = delete;
    WorkingFileWatch& operator=(const WorkingFileWatch&) = delete;

    // The errno value of the first call on a working file that failed; 0 while none has.
    int failure() const noexcept { return failure_; }
    // The name in the folder of the working file that call was on; empty where it was on none.
    const char* failedFile() const noexcept { return failedFile_.data(); }
    // The errno value of the disk's refusal of a descriptor opened afresh for a working file to be read
    // through (readAfresh), or of the move of it to where the stream was, where one came before any
    // failure of a call; 0 where none did. The stream went on through the descriptor that wrote the
    // file, which such a disk may read wrong: whatever then fails with the workbook may come of that.
    int freshRefusal() const noexcept { return freshRefusal_; }
    // The name in the folder of the working file that refusal was for; empty where it was for none.
    const char* freshRefusedFile() const noexcept { return freshRefusedFile_.data(); }
    // Whether the library asked to make a file outside the folder, which was refused: the folder could
    // not take one.
    bool strayed() const noexcept { return strayed_; }
    // The errno value of the first call on the workbook's file, as handed over, that failed; 0 while none
    // has.
    int documentFailure() const noexcept { return document_.failure(); }

    // Closes every stream of a working file that the library made and has not closed, the descriptor of
    // every file it made but could not make a stream of, and the stream of the workbook's file that it
    // left open. Call it once the library is done with its files: when its close or free function has
    // returned.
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

    // ---- the library's calls, as the redirection hands them over ----

    // The watch current on this thread; none outside a library call.
    static WorkingFileWatch* current() noexcept;
    // The watch a working file's stream belongs to; none for a stream that is no working file's.
    static WorkingFileWatch* ownerOf(FILE* stream) noexcept;
    // The same, no longer following the stream, which is being closed.
    static WorkingFileWatch* unfollow(FILE* stream) noexcept;

    int open(const char* path, int flags, unsigned mode) noexcept;
    FILE* streamOf(int fd, const char* mode) noexcept;
    bool madeHere(int fd) const noexcept;
    // A call on a working file's stream failed with `error`.
    void failOn(FILE* stream, int error) noexcept;
    // A working file's stream was closed, with `result` from its close: a failed close is kept, and
    // the file deleted where its delete waited.
    void closed(FILE* stream, int result) noexcept;
    // Where `path` names a working file whose stream is open, in a folder where deletes wait, marks it to
    // be deleted once closed, and says so: the library's delete is then not to be carried out.
    bool deferDelete(const char* path) noexcept;
    // A working file's stream has been moved to read: where names are kept, its descriptor goes on as
    // one of the same file opened now, once the one it replaces has told any failure of its writes.
    void readAfresh(FILE* stream) noexcept;
    // Whether `path` names the workbook's file as handed over.
    bool handsOver(const char* path) const noexcept;
    // The workbook's file, emptied, as a new stream of the held descriptor; mode: as fopen takes it.
    FILE* documentStream(const char* mode) noexcept;

    // A working file's name in the folder, with its end.
    static constexpr std::size_t kNameBytes = 64;
    using FileName = std::array<char, kNameBytes>;

private:
    // A call on the working file `name` (empty: on none) failed with `error`.
    void fail(int error, const char* name) noexcept;
    // The working file `name` could not be read afresh, for `error`.
    void notReadAfresh(int error, const char* name) noexcept;
    const char* nameIn(const char* path) const noexcept;
    FileName forget(int fd) noexcept;
    // Deletes the working file `name`, closed now, whose delete waited.
    void deleteClosed(const char* name) const noexcept;

    // Files made and not yet given a stream; the library has at most two or three working files at a
    // time.
    static constexpr std::size_t kMostMade = 16;
    struct Made {
        int fd;
        FileName name;
    };
    // Streams of working files made and not yet closed, as many as a thread follows.
    static constexpr std::size_t kMostOpen = 64;
    struct Open {
        FILE* stream;
        FileName name;
        bool deleteWhenClosed;  // the library's delete of it waits for its close
    };
    Open* openOf(FILE* stream) noexcept;

    QByteArray prefix_;  // the folder and a slash
    Deletes deletes_;
    std::array<Made, kMostMade> made_{};
    std::size_t madeCount_ = 0;
    std::array<Open, kMostOpen> open_{};
    std::size_t openCount_ = 0;
    int failure_ = 0;
    FileName failedFile_{};
    int freshRefusal_ = 0;
    FileName freshRefusedFile_{};
    bool strayed_ = false;
    QByteArray documentName_;
    int documentFd_ = -1;
    DocumentStream document_;
};
