// Writes a large workshop database for trying the program or measuring it:
//   generate-workshop <file.sqlite> [materials tools projects]
#include "bench/WorkshopGenerator.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: %s <file.sqlite> [materials tools projects]\n", argv[0]);
        return 2;
    }
    WorkshopSize size;
    if (argc == 5) {
        size.materials = std::atoi(argv[2]);
        size.tools = std::atoi(argv[3]);
        size.projects = std::atoi(argv[4]);
    }
    return generateWorkshop(QString::fromLocal8Bit(argv[1]), size) ? 0 : 1;
}
