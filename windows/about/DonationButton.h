#pragma once

#include <QImage>

#include <functional>

// Holds one picture once it has been loaded. A load that gives no picture (a null image) or
// throws is not remembered: the next request loads again, until one succeeds. After that the
// same image is handed out without reading or decoding anything again.
class CachedPicture {
public:
    using Loader = std::function<QImage()>;
    explicit CachedPicture(Loader load) : load_(std::move(load)) {}

    // The cached picture, loading it first when none is held; a null image when the load gave none.
    // Errors of the loader pass to the caller.
    QImage get();

private:
    Loader load_;
    QImage picture_;
};

// The picture of the About box's donation button, from the application's resources; loaded on
// first use and cached for the rest of the run. Null while it cannot be loaded.
QImage donationButtonPicture();
