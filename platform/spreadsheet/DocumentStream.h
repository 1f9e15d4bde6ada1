#pragma once

// The stream the zip code writes the workbook's file through where the caller holds that file open (a
// staged document, which on some disks could not be opened again by its name). Its writes, reads, seeks
// and close go straight to a copy of the held descriptor, and the first that fails is kept with its own
// errno value, whichever code calls it and whatever errno holds later.
//
// The file is written front to back: where the zip code goes back to fill in a member's header, the
// bytes are held here and written once the file is complete, as it closes (or before anything reads
// it). Some disks refuse to go on writing a file past its end once a block near that end has been
// written again (fusefat answers EPERM); on any other disk the file comes out the same. A change beyond
// what is held is written at once, after the changes held before it. Where the disk may misplace a write
// that goes back (FreshDescriptor.h), each change goes through a descriptor opened for it.

#include <array>
#include <cstddef>
#include <cstdio>

#include <sys/types.h>

class DocumentStream {
public:
    DocumentStream() = default;
    DocumentStream(const DocumentStream&) = delete;
    DocumentStream& operator=(const DocumentStream&) = delete;

    // The file `fd` holds, emptied, as a new stream of a copy of `fd`; mode: as fopen takes it, for
    // writing. None, with errno set and the failure kept, where it cannot be made or one is open already.
    FILE* open(int fd, const char* mode) noexcept;
    // Closes the stream where the zip code left it open (it does where writing fails part way).
    void closeLeftOpen() noexcept;
    // The errno value of the first call on the file that failed; 0 while none has.
    int failure() const noexcept { return failure_; }

private:
    // The stream's own functions (fopencookie's), `cookie` being the DocumentStream.
    static ssize_t cookieRead(void* cookie, char* data, std::size_t size);
    static ssize_t cookieWrite(void* cookie, const char* data, std::size_t size);
    static int cookieSeek(void* cookie, off64_t* offset, int whence);
    static int cookieClose(void* cookie);

    void fail(int error) noexcept;
    bool writeChange(const char* data, std::size_t size, long long at) noexcept;
    bool writeHeldChanges() noexcept;
    bool holdChange(const char* data, std::size_t size) noexcept;

    int fd_ = -1;             // the copy of the held descriptor, while the stream is open
    long long position_ = 0;  // where the stream reads or writes next
    long long end_ = 0;       // how far the file is written
    struct HeldChange {
        long long at;
        unsigned offset;  // into `held_`
        unsigned size;
    };
    static constexpr std::size_t kMostChanges = 128;
    static constexpr std::size_t kMostHeldBytes = 8192;
    std::array<HeldChange, kMostChanges> changes_{};
    std::size_t changeCount_ = 0;
    std::array<char, kMostHeldBytes> held_{};
    std::size_t heldBytes_ = 0;
    bool changesAfresh_ = false;

    FILE* stream_ = nullptr;  // open until it is closed, by the zip code or closeLeftOpen()
    int failure_ = 0;
};
