#pragma once

// The spreadsheet library's calls on files, and its and its zip code's allocations, pointed at the
// program's own functions in their import tables (LibraryImports.h). The file calls reach the watch
// current on the calling thread (WorkingFileWatch.h), and go on as they were where none is; the
// allocations stand on a reserve (LibraryMemory.h). Configuring the build refuses a library that imports
// a file call none of these follow (cmake/LibraryImports.cmake).

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace LibraryRedirection {

// The functions the library's calls reached before they were redirected: the C library's, or whatever
// stands in for them in this process.
struct Originals {
    int (*open)(const char*, int, ...) = nullptr;
    FILE* (*fdopen)(int, const char*) = nullptr;
    int (*fclose)(FILE*) = nullptr;
    int (*fflush)(FILE*) = nullptr;
    int (*fputc)(int, FILE*) = nullptr;
    int (*fputs)(const char*, FILE*) = nullptr;
    std::size_t (*fwrite)(const void*, std::size_t, std::size_t, FILE*) = nullptr;
    // Variadic, as the library imports one or the other: its formatted writes go to the functions that
    // take the arguments gathered instead.
    void* fprintfChk = nullptr;
    void* fprintf = nullptr;
    int (*vfprintfChk)(FILE*, int, const char*, va_list) = nullptr;
    int (*vfprintf)(FILE*, const char*, va_list) = nullptr;
    std::size_t (*fread)(void*, std::size_t, std::size_t, FILE*) = nullptr;
    std::size_t (*freadChk)(void*, std::size_t, std::size_t, std::size_t, FILE*) = nullptr;
    int (*fseek)(FILE*, long, int) = nullptr;
    long (*ftell)(FILE*) = nullptr;
    void (*rewind)(FILE*) = nullptr;
    // The open of the workbook's file by its name, by the library or the zip code it packs with.
    FILE* (*fopen)(const char*, const char*) = nullptr;
    FILE* (*fopen64)(const char*, const char*) = nullptr;
    FILE* (*zipFopen)(const char*, const char*) = nullptr;
    FILE* (*zipFopen64)(const char*, const char*) = nullptr;
    // The deletes of working files, which may have to wait until the file is closed.
    int (*unlink)(const char*) = nullptr;
    int (*remove)(const char*) = nullptr;
    // The allocations, which the reserve's functions make with the C library's allocator themselves.
    void* libraryMalloc = nullptr;
    void* libraryCalloc = nullptr;
    void* libraryRealloc = nullptr;
    void* zipMalloc = nullptr;
    void* zipCalloc = nullptr;
    void* zipRealloc = nullptr;
};
extern Originals originals;

// Redirects the library's calls, once for the process; whether they are.
bool redirect();

}  // namespace LibraryRedirection
