#include "platform/word/WordPackage.h"

#include "platform/word/WordDocument.h"

#include <QFile>

#include <zip.h>

#include <string>

namespace word_detail {

namespace {

// zlib's own default level. libzip would use the best level, 9, which took a quarter longer for the
// inventory document in bench/word_bench.cpp and made it no smaller.
constexpr zip_uint32_t kCompressionLevel = 6;

[[noreturn]] void fail(const char* reason) {
    throw WordError("The document could not be written: " + QString::fromLocal8Bit(reason).toStdString());
}

// Closes an archive that was not closed by zip_close(), writing nothing.
struct ArchiveGuard {
    zip_t* zip;
    ~ArchiveGuard() {
        if (zip != nullptr) zip_discard(zip);
    }
};

}  // namespace

void writePackage(const QString& path, const std::vector<PackagePart>& parts) {
    int openError = 0;
    ArchiveGuard archive{
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError)};
    if (archive.zip == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail(reason.c_str());
    }
    for (const PackagePart& part : parts) {
        std::vector<zip_buffer_fragment_t> fragments;
        fragments.reserve(part.pieces.size());
        for (QByteArrayView piece : part.pieces) {
            // libzip only reads the bytes, at zip_close().
            fragments.push_back({reinterpret_cast<zip_uint8_t*>(const_cast<char*>(piece.data())),
                                 static_cast<zip_uint64_t>(piece.size())});
        }
        zip_source_t* source = zip_source_buffer_fragment(archive.zip, fragments.data(), fragments.size(), 0);
        if (source == nullptr) fail(zip_strerror(archive.zip));
        const zip_int64_t index = zip_file_add(archive.zip, part.name, source, 0);
        if (index < 0) {
            zip_source_free(source);
            fail(zip_strerror(archive.zip));
        }
        const int compressed =
            part.compress
                ? zip_set_file_compression(archive.zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                           kCompressionLevel)
                : zip_set_file_compression(archive.zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (compressed < 0) fail(zip_strerror(archive.zip));
    }
    if (zip_close(archive.zip) < 0) fail(zip_strerror(archive.zip));
    archive.zip = nullptr;
}

}  // namespace word_detail
