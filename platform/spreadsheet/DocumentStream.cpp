#include "platform/spreadsheet/DocumentStream.h"

#include "platform/files/FreshDescriptor.h"
#include "platform/files/InUseMark.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes all of `size` bytes at `at`; false with errno set when the disk refuses.
bool writeAt(int fd, const char* data, std::size_t size, long long at) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::pwrite64(fd, data + done, size - done, static_cast<off64_t>(at + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

void DocumentStream::fail(int error) noexcept {
    if (failure_ == 0) failure_ = error != 0 ? error : EIO;
}

// Writes a change of bytes already written. Where a driver misplaces a write that goes back
// (FreshDescriptor.h), it goes through a descriptor opened for it alone, and through the stream's own
// where none can be opened: what lands wrong there shows in the read-back. False with errno set when
// the disk refuses, in the write or in the close that completes it.
bool DocumentStream::writeChange(const char* data, std::size_t size, long long at) noexcept {
    const int fresh = changesAfresh_ ? openAfresh(fd_, O_WRONLY) : -1;
    if (fresh < 0) return writeAt(fd_, data, size, at);
    const bool written = writeAt(fresh, data, size, at);
    const int error = errno;
    const int closed = ::close(fresh);
    if (!written) {
        errno = error;
        return false;
    }
    return closed == 0 || errno == EINTR;
}

// Writes the changes held back, in the order they were made; false with errno set when the disk refuses.
bool DocumentStream::writeHeldChanges() noexcept {
    for (std::size_t i = 0; i < changeCount_; ++i) {
        const HeldChange& change = changes_[i];
        if (!writeChange(held_.data() + change.offset, change.size, change.at)) return false;
    }
    changeCount_ = 0;
    heldBytes_ = 0;
    return true;
}

// Holds back a change of bytes already written; false when there is no room left to hold it.
bool DocumentStream::holdChange(const char* data, std::size_t size) noexcept {
    if (changeCount_ == changes_.size() || size > held_.size() - heldBytes_) return false;
    std::memcpy(held_.data() + heldBytes_, data, size);
    changes_[changeCount_++] = {position_, static_cast<unsigned>(heldBytes_), static_cast<unsigned>(size)};
    heldBytes_ += size;
    return true;
}

ssize_t DocumentStream::cookieRead(void* cookie, char* data, std::size_t size) {
    auto* document = static_cast<DocumentStream*>(cookie);
    if (!document->writeHeldChanges()) {
        document->fail(errno);
        return -1;
    }
    ssize_t result = 0;
    do {
        result = ::pread64(document->fd_, data, size, static_cast<off64_t>(document->position_));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        document->fail(errno);
        return -1;
    }
    document->position_ += result;
    return result;
}

ssize_t DocumentStream::cookieWrite(void* cookie, const char* data, std::size_t size) {
    auto* document = static_cast<DocumentStream*>(cookie);
    // The part of the write that changes what is written already is held back, and the rest extends
    // the file.
    const std::size_t within =
        document->position_ >= document->end_
            ? 0
            : std::min<std::size_t>(size, static_cast<std::size_t>(document->end_ - document->position_));
    bool written = true;
    if (within > 0 && !document->holdChange(data, within)) {
        // No room to hold it: the changes held go first, or one of them written later would undo this
        // one where both change the same bytes.
        written = document->writeHeldChanges() && document->writeChange(data, within, document->position_);
    }
    if (written && within < size)
        written = writeAt(document->fd_, data + within, size - within, document->position_ + within);
    // A failure answers 0, as the C library's contract for this function asks: it keeps the answer in an
    // unsigned count, so -1 would have it take the write for more than it was given and copy on from
    // beyond the end of the caller's bytes.
    if (!written) {
        const int error = errno;
        document->fail(error);
        errno = error;
        return 0;
    }
    document->position_ += static_cast<long long>(size);
    document->end_ = std::max(document->end_, document->position_);
    return static_cast<ssize_t>(size);
}

int DocumentStream::cookieSeek(void* cookie, off64_t* offset, int whence) {
    auto* document = static_cast<DocumentStream*>(cookie);
    long long base = 0;
    if (whence == SEEK_CUR) base = document->position_;
    if (whence == SEEK_END) base = document->end_;
    const long long at = base + *offset;
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || at < 0) {
        document->fail(EINVAL);
        errno = EINVAL;
        return -1;
    }
    document->position_ = at;
    *offset = at;
    return 0;
}

int DocumentStream::cookieClose(void* cookie) {
    auto* document = static_cast<DocumentStream*>(cookie);
    const bool completed = document->writeHeldChanges();
    const int completion = errno;
    const int result = ::close(std::exchange(document->fd_, -1));
    const int error = errno;
    // The stream is gone whatever happened. A held change that could not be written is the failure to
    // tell; after it, a failed close (but EINTR: the descriptor is closed all the same, and what was
    // written is the kernel's).
    document->stream_ = nullptr;
    const int failure = !completed ? completion : (result != 0 && error != EINTR ? error : 0);
    if (failure == 0) return 0;
    document->fail(failure);
    errno = failure;
    return EOF;
}

// The library makes its file afresh ("wb"); it has nothing else to ask of it. The stream starts at the
// beginning of the emptied file.
FILE* DocumentStream::open(int fd, const char* mode) noexcept {
    int error = 0;
    if (mode == nullptr || mode[0] != 'w') {
        error = EINVAL;
    } else if (stream_ != nullptr) {
        error = EBUSY;  // the library opens its file once
    } else if (::ftruncate(fd, 0) != 0) {
        error = errno;
    } else if ((fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0) {
        error = errno;
    } else {
        position_ = 0;
        end_ = 0;
        changeCount_ = 0;
        heldBytes_ = 0;
        changesAfresh_ = InUseMark::mayLocksGoUnseen(fd);
        const cookie_io_functions_t calls{cookieRead, cookieWrite, cookieSeek, cookieClose};
        stream_ = ::fopencookie(this, mode, calls);
        if (stream_ == nullptr) error = errno != 0 ? errno : ENOMEM;
    }
    if (error != 0) {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        fail(error);
        errno = error;
        return nullptr;
    }
    return stream_;
}

void DocumentStream::closeLeftOpen() noexcept {
    if (stream_ != nullptr) std::fclose(stream_);
}
