#pragma once

// Reading a saved document's package in the Word writer's tests: libzip for the parts, so that the
// tests see the file as a reader would, not the writer's data.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <stdexcept>
#include <string>

namespace docx_test {

class Archive {
public:
    explicit Archive(const QString& path) {
        int error = 0;
        zip_ = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (zip_ == nullptr) throw std::runtime_error("cannot open " + path.toStdString());
    }
    ~Archive() { zip_discard(zip_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    QStringList names() const {
        QStringList names;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip_, 0); ++i) {
            names << QString::fromUtf8(zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0));
        }
        return names;
    }

    QByteArray read(const char* name) const {
        zip_stat_t stat;
        if (zip_stat(zip_, name, 0, &stat) != 0) throw std::runtime_error(std::string("no part ") + name);
        QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
        zip_file_t* file = zip_fopen(zip_, name, 0);
        const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        if (read != static_cast<zip_int64_t>(stat.size))
            throw std::runtime_error(std::string("cannot read ") + name);
        return bytes;
    }

    // The content of the document's body without the page setup at its end.
    QString body() const {
        const QString xml = QString::fromUtf8(read("word/document.xml"));
        const qsizetype start = xml.indexOf(QLatin1String("<w:body>")) + 8;
        return xml.mid(start, xml.indexOf(QLatin1String("<w:sectPr>")) - start);
    }

private:
    zip_t* zip_ = nullptr;
};

}  // namespace docx_test
