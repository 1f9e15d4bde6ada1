#pragma once

// Packs the parts of a Word document into its zip file.

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <vector>

namespace word_detail {

struct PackagePart {
    const char* name;                    // the path inside the package
    std::vector<QByteArrayView> pieces;  // the part's bytes, in order; they must outlive writePackage
    bool compress;                       // false for media that are compressed already
};

// Writes the package to `path`, replacing any file there. libzip builds the file beside it under a
// temporary name and renames it at the end, so a failure leaves what was at `path` untouched.
// Raises WordError with libzip's reason on any failure, or std::bad_alloc where libzip or zlib ran out
// of memory.
void writePackage(const QString& path, const std::vector<PackagePart>& parts);

// Writes the package to an open device. libzip builds it in memory, since it goes back to finish each
// entry's header; the finished bytes then go out in large writes. Raises WordError with libzip's
// reason, or with the device's error string for a write the device refuses; std::bad_alloc where
// libzip or zlib ran out of memory.
void writePackage(QIODevice& output, const std::vector<PackagePart>& parts);

}  // namespace word_detail
