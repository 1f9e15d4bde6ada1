// Memory that runs out while a Word document is packed, at each allocation in turn (libzip's and
// zlib's as well as Qt's and the program's): the package is written whole, or the failure is memory
// running out, which the export's message tells as such, never a reason of the library's own words.
#include "platform/word/WordDocument.h"
#include "platform/word/WordPackage.h"
#include "tests/mallocfaults/FailingMalloc.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <new>
#include <string>

TEST(WordPackageMallocTest, MemoryRunningOutAnywhereInPackingIsToldAsSuch) {
    const QByteArray text(200000, 'w');  // large enough for zlib's buffers to be needed more than once
    const std::vector<word_detail::PackagePart> parts = {
        {"word/document.xml", {text}, true}, {"media/image1.png", {QByteArrayView("png")}, false}};
    int ranOut = 0;
    for (int n = 1;; ++n) {
        QBuffer output;
        output.open(QIODevice::WriteOnly);
        bool failed = false;
        faults::failMalloc(n);
        try {
            word_detail::writePackage(output, parts);
        } catch (const std::bad_alloc&) {
            failed = true;
        } catch (const WordError& e) {
            ADD_FAILURE() << "allocation " << n << " failed the package with: " << e.what();
            failed = true;
        }
        const bool reached = faults::failMalloc(0) >= n;
        if (!reached) {
            EXPECT_FALSE(failed);
            EXPECT_GT(output.data().size(), 0);
            break;
        }
        ranOut += failed ? 1 : 0;
        ASSERT_LT(n, 10000) << "the package was never written";
    }
    EXPECT_GT(ranOut, 3) << "packing failed at too few allocations";
}
