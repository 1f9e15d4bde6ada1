#include "windows/about/DonationButton.h"

#include <QImageReader>
#include <QString>

// The resource file is compiled into a static library; referencing its initialiser here makes sure
// the linker keeps it, so the picture is present in every program that shows the About box. The
// macro must stand outside any namespace.
static void registerResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)registered;
}

namespace {

QImage loadDonationButtonPicture() {
    registerResources();
    QImageReader reader(QStringLiteral(":/about/DonateButton.png"));
    return reader.read();
}

}  // namespace

QImage CachedPicture::get() {
    if (picture_.isNull()) picture_ = load_();
    return picture_;
}

QImage donationButtonPicture() {
    static CachedPicture cache(loadDonationButtonPicture);
    return cache.get();
}
