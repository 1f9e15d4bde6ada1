#pragma once

// Memory that libzip or zlib could not get, told from the other failures libzip reports, so that the
// program can say it as it says memory running out anywhere else rather than in the library's words.

#include <zip.h>
#include <zlib.h>

// Whether the failure libzip reported as `error` is memory that ran out: its own allocations or
// zlib's. Where some of libzip's own allocations fail (its buffers, its sources), it returns failure
// without setting any error, so a failure with no error is one of those.
inline bool zipRanOutOfMemory(zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    return code == ZIP_ER_MEMORY || code == ZIP_ER_OK ||
           (code == ZIP_ER_ZLIB && zip_error_code_system(error) == Z_MEM_ERROR);
}
