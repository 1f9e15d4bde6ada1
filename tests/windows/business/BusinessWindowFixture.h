/*
 * Gives the Business Info tests a database of their own, a recorder for the program's messages,
 * and helpers that find controls by object name, click them and read them. Windows are reached
 * through one shared instance, so TearDown() closes whatever a test left open. A missing control
 * or profile row throws, which fails the test there instead of passing on a null pointer.
 */
#pragma once

#include "data/QuorrelDB.h"
#include "platform/widgets/CustomButton.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"
#include "windows/business/BusinessInfoWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

// The profile row exactly as stored, without the trimming the data store's readers apply.
struct StoredProfile {
    QString name, address, phone, web, email, logoType, logoFileName;
    QByteArray logo;
};

inline StoredProfile readStoredProfile() {
    SQLite::Statement q(
        QuorrelDB::Connection(),
        "SELECT business_name, address, phone, web_address, email, typeof(logo_data), logo_data, "
        "logo_file_name FROM business_profile WHERE id = 1");
    if (!q.executeStep()) throw std::runtime_error("no profile row");
    const auto text = [&q](int i) { return QString::fromStdString(q.getColumn(i).getString()); };
    const SQLite::Column logo = q.getColumn(6);
    // The values must follow the member order of StoredProfile, not the column order: the file
    // name is column 7 but comes before the logo, column 6.
    return {text(0), text(1), text(2), text(3),
            text(4), text(5), text(7), QByteArray(static_cast<const char*>(logo.getBlob()), logo.getBytes())};
}

// A picture whose left half is red and right half blue, so that a decoded copy can be told apart from
// a blank or mirrored one.
inline QImage twoColourImage(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Integer division gives an odd column to blue: a width of 5 has columns 0 and 1 red and 2 to
    // 4 blue.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

class BusinessWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (BusinessInfoWindow* w = BusinessInfoWindow::existingInstance()) w->close();
        // Runs the deletions that closed windows left for the event loop, so none lives on into
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    BusinessInfoWindow* openWindow() {
        BusinessInfoWindow* w = BusinessInfoWindow::instance();
        w->show();
        return w;
    }

    template <class T>
    static T* control(QWidget* window, const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) throw std::runtime_error(std::string("no control ") + name);
        return found;
    }

    static void press(QWidget* window, const char* button) {
        // The click is delivered before this returns, so the caller can check its effect on the
        // next line.
        QTest::mouseClick(control<CustomButton>(window, button), Qt::LeftButton);
    }

    static QString fieldText(QWidget* window, const char* name) {
        // The text area is looked up without control(), since not finding one is normal here; a
        // name that fits neither kind throws below.
        if (auto* area = window->findChild<QTextEdit*>(QString::fromLatin1(name))) return area->toPlainText();
        return control<QLineEdit>(window, name)->text();
    }

    static QImage preview(QWidget* window) {
        return control<QLabel>(window, "imgLogoPreview")->pixmap().toImage();
    }

    static bool windowIsOpen() {
        BusinessInfoWindow* w = BusinessInfoWindow::existingInstance();
        return w != nullptr && w->isVisible();
    }

    // A file in the test's own folder holding the given picture in the given format.
    QString writeImageFile(const QString& name, const QImage& image, const char* format) {
        const QString path = db.file(name);
        if (!image.save(path, format))
            throw std::runtime_error("could not write fixture " + name.toStdString());
        return path;
    }

    TestDatabase db;
    PromptsRecorder::Installed rec;
};
