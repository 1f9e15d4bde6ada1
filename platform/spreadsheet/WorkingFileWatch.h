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
//   what the library leaves open is known exactly: closeLeftOpen() closes that, and only that;
// - a working file is made only under a name that the watch can keep without allocating (the library's
//   are 14 bytes), so that the failure of a file, and the file to delete late, is known by its name;
// - where the folder is on a disk that may lose a file deleted while it is open (Deletes::WhenClosed),
//   the library's delete of a working file it holds open (unlink or remove, right after making it) is
//   answered EBUSY, as a network share that refuses it would answer, and the file is deleted by its name
//   once its stream is closed; and whenever the library moves in such a file to read it, it reads on
//   through a descriptor of the file opened after its writes (readAfresh).
//
// The workbook's own file is not opened again by its name: where the caller holds it open (a staged
// document, which on some disks the exporter could not open again: an exFAT disk mounted for another
// user, a network disk that maps root to nobody), the library's open of that name (fopen, as the zip
// code it packs with makes it) gets a stream over the held descriptor instead, and the first call on it
// that fails is kept with its errno value, apart from the working files'.
//
// Streams and failures belong to the watch whose folder the file was made in, on whichever thread they
// are used; a stream is only ever used on the thread that made it.
//
// The calls that make and close working files (open, fdopen, fclose) are required of the library; every
// other call, and its deletes (unlink, remove), are followed under whichever name the library imports it
// (fprintf or __fprintf_chk, fread or __fread_chk), and the open of the workbook's file wherever the
// library or its zip code imports fopen or fopen64. Configuring the build refuses a library that imports a
// file call none of these follow (cmake/LibraryImports.cmake).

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
    // Whether the library asked to make a file outside the folder, which was refused: the folder could
    // not take one.
    bool strayed() const noexcept { return strayed_; }
    // The errno value of the first call on the workbook's file, as handed over, that failed; 0 while none
    // has.
    int documentFailure() const noexcept { return documentFailure_; }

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

    // A working file's name in the folder, with its end.
    static constexpr std::size_t kNameBytes = 64;
    using FileName = std::array<char, kNameBytes>;

    // The library's calls, as the redirection hands them over.
    int open(const char* path, int flags, unsigned mode) noexcept;
    FILE* streamOf(int fd, const char* mode) noexcept;
    bool madeHere(int fd) const noexcept;
    // A call on the working file `name` (empty: on none) failed with `error`.
    void fail(int error, const char* name) noexcept;
    // A call on a working file's stream failed with `error`.
    void failOn(FILE* stream, int error) noexcept;
    // A working file's stream was closed, with `result` from its close: a failed close is kept, and
    // the file deleted where its delete waited.
    void closed(FILE* stream, int result) noexcept;
    // Whether the library's delete of `path` waits until the file is closed: it names a working file
    // whose stream is open, in a folder where deletes wait.
    bool deletesWhenClosed(const char* path) noexcept;
    // Deletes the working file `name`, closed now, whose delete waited.
    void deleteClosed(const char* name) const noexcept;
    // A working file's stream, which writes and reads through `fd`, has been moved to read: where names
    // are kept, `fd` goes on as a descriptor of the same file opened now.
    void readAfresh(int fd) const noexcept;
    // Whether `path` names the workbook's file as handed over.
    bool handsOver(const char* path) const noexcept;
    // The workbook's file, emptied, as a new stream of the held descriptor; mode: as fopen takes it.
    FILE* documentStream(const char* mode) noexcept;
    void failDocument(int error) noexcept;
    void documentClosed() noexcept;

    // The stream of the workbook's file and the descriptor it writes through. The file is written front
    // to back: where the zip code goes back to fill in a member's header, the bytes are held here and
    // written once the file is complete, as it closes (or before anything reads it). Some disks refuse
    // to go on writing a file past its end once a block near that end has been written again (fusefat
    // answers EPERM); on any other disk the file comes out the same. A change beyond what is held here
    // is written at once, after the changes held before it. Where the disk may misplace a write that
    // goes back (FreshDescriptor.h), each change goes through a descriptor opened for it.
    struct Document {
        WorkingFileWatch* watch;
        int fd;
        long long position = 0;  // where the stream reads or writes next
        long long end = 0;       // how far the file is written
        struct HeldChange {
            long long at;
            unsigned offset;  // into `held`
            unsigned size;
        };
        static constexpr std::size_t kMostChanges = 128;
        static constexpr std::size_t kMostHeldBytes = 8192;
        std::array<HeldChange, kMostChanges> changes{};
        std::size_t changeCount = 0;
        std::array<char, kMostHeldBytes> held{};
        std::size_t heldBytes = 0;
        bool changesAfresh = false;
    };

private:
    const char* nameIn(const char* path) const noexcept;
    FileName forget(int fd) noexcept;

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
    bool strayed_ = false;
    QByteArray document_;
    int documentFd_ = -1;
    Document documentCookie_{this, -1};
    FILE* documentStream_ = nullptr;  // open until it is closed, by the library or closeLeftOpen()
    int documentFailure_ = 0;
};
