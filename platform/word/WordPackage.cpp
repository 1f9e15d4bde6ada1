#include "platform/word/WordPackage.h"

#include "platform/memory/ZipMemory.h"
#include "platform/word/WordDocument.h"

#include <QFile>

#include <zip.h>

#include <new>
#include <string>
#include <vector>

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

// Fails with an error of libzip's that the caller owns; memory that libzip or zlib could not get is
// memory running out like any other, which the export's message tells in its own words.
[[noreturn]] void failWith(zip_error_t& error) {
    const bool memory = zipRanOutOfMemory(&error);
    const std::string reason = memory ? std::string() : zip_error_strerror(&error);
    zip_error_fini(&error);
    if (memory) throw std::bad_alloc();
    fail(reason.c_str());
}

// Fails with the error an archive or a source keeps.
[[noreturn]] void failOn(zip_error_t* error) {
    if (zipRanOutOfMemory(error)) throw std::bad_alloc();
    fail(zip_error_strerror(error));
}

// Adds every part to an open archive; zip_close() then writes them.
void addParts(zip_t* zip, const std::vector<PackagePart>& parts) {
    for (const PackagePart& part : parts) {
        std::vector<zip_buffer_fragment_t> fragments;
        fragments.reserve(part.pieces.size());
        for (QByteArrayView piece : part.pieces) {
            // libzip only reads the bytes, at zip_close().
            fragments.push_back({reinterpret_cast<zip_uint8_t*>(const_cast<char*>(piece.data())),
                                 static_cast<zip_uint64_t>(piece.size())});
        }
        zip_source_t* source = zip_source_buffer_fragment(zip, fragments.data(), fragments.size(), 0);
        if (source == nullptr) failOn(zip_get_error(zip));
        const zip_int64_t index = zip_file_add(zip, part.name, source, 0);
        if (index < 0) {
            zip_source_free(source);
            failOn(zip_get_error(zip));
        }
        const int compressed =
            part.compress ? zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                                     kCompressionLevel)
                          : zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (compressed < 0) failOn(zip_get_error(zip));
    }
}

struct SourceGuard {
    zip_source_t* source;
    ~SourceGuard() { zip_source_free(source); }
};

// Copies what a source holds to the device.
void copyOut(zip_source_t* source, QIODevice& output) {
    if (zip_source_open(source) < 0) failOn(zip_source_error(source));
    std::vector<char> chunk(256 * 1024);
    zip_int64_t read = 0;
    while ((read = zip_source_read(source, chunk.data(), chunk.size())) > 0) {
        if (output.write(chunk.data(), read) != read) {
            zip_source_close(source);
            throw WordError(output.errorString().toStdString());
        }
    }
    if (read < 0) {
        zip_error_t error;
        zip_error_init(&error);
        zip_error_set(&error, zip_error_code_zip(zip_source_error(source)),
                      zip_error_code_system(zip_source_error(source)));
        zip_source_close(source);
        failWith(error);
    }
    zip_source_close(source);
}

}  // namespace

void writePackage(const QString& path, const std::vector<PackagePart>& parts) {
    int openError = 0;
    ArchiveGuard archive{
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError)};
    if (archive.zip == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        failWith(error);
    }
    addParts(archive.zip, parts);
    if (zip_close(archive.zip) < 0) failOn(zip_get_error(archive.zip));
    archive.zip = nullptr;
}

void writePackage(QIODevice& output, const std::vector<PackagePart>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    SourceGuard memory{zip_source_buffer_create(nullptr, 0, 0, &error)};
    if (memory.source == nullptr) failWith(error);
    ArchiveGuard archive{zip_open_from_source(memory.source, ZIP_CREATE | ZIP_TRUNCATE, &error)};
    if (archive.zip == nullptr) failWith(error);
    // The archive took the source over; kept alive here so that its bytes can be read after the close.
    zip_source_keep(memory.source);
    zip_error_fini(&error);
    addParts(archive.zip, parts);
    if (zip_close(archive.zip) < 0) failOn(zip_get_error(archive.zip));
    archive.zip = nullptr;
    copyOut(memory.source, output);
}

}  // namespace word_detail
