#pragma once

#include <QString>

// Sizes of a generated workshop database.
struct WorkshopSize {
    int materials = 100000;
    int tools = 2000;
    int projects = 10000;
    int materialLinesPerProject = 5;
    int toolLinesPerProject = 2;
};

// Writes a workshop database with the current schema and deterministic contents at path, replacing
// any file there. Returns false with a message on stderr when it cannot.
bool generateWorkshop(const QString& path, const WorkshopSize& size = {});

// The generated database for benchmarks, made once per process in the system's temporary folder.
QString benchmarkWorkshopPath();
