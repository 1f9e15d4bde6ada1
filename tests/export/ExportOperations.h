#pragma once

// The twelve export operations as tests call them, in tables: each with its failure prefix, and a
// result that is false only for a receipt that was not written.

#include "export/ExportManager.h"
#include "tests/data/DataTestSupport.h"

#include <QList>
#include <QString>

#include <functional>

// One export operation as a test calls it; the result is false only for a failed receipt.
struct Operation {
    const char* name;
    QString prefix;
    std::function<bool(ExportManager&, const QString&)> run;
};

inline QList<Operation> pdfOperations() {
    return {
        {"inventory", "PDF material export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInventoryStatusPDF(f), true; }},
        {"low stock", "PDF material export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportLowStockPDF(f), true; }},
        {"invoice", "PDF invoice export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInvoicePDF(1, f), true; }},
        {"receipt", "PDF receipt export failed: ",
         [](ExportManager& e, const QString& f) {
             VectorList items;
             items.rows.push_back({"1", "Stool", "40", "1", "40"});
             return e.ExportReceiptPDF(items, 8.25, f);
         }},
    };
}

inline QList<Operation> docxOperations() {
    return {
        {"inventory", "DOCX material export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInventoryStatusDOCX(f), true; }},
        {"low stock", "DOCX material export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportLowStockDOCX(f), true; }},
        {"invoice", "DOCX invoice export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInvoiceDOCX(1, f), true; }},
        {"receipt", "DOCX receipt export failed: ",
         [](ExportManager& e, const QString& f) {
             VectorList items;
             items.rows.push_back({"1", "Stool", "40", "1", "40"});
             return e.ExportReceiptDOCX(items, 8.25, f);
         }},
    };
}

inline QList<Operation> xlsxOperations() {
    return {
        {"inventory", "XLSX inventory export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInventoryStatusXLSX(f), true; }},
        {"low stock", "XLSX low-stock export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportLowStockXLSX(f), true; }},
        {"invoice", "XLSX invoice export failed: ",
         [](ExportManager& e, const QString& f) { return e.ExportInvoiceXLSX(1, f), true; }},
        {"receipt", "XLSX receipt export failed: ",
         [](ExportManager& e, const QString& f) {
             VectorList items;
             items.rows.push_back({"1", "Stool", "40", "1", "40"});
             return e.ExportReceiptXLSX(items, 8.25, f);
         }},
    };
}

// Every operation that writes a document, whatever its format.
inline QList<Operation> writingOperations() {
    return pdfOperations() + docxOperations() + xlsxOperations();
}

// The extension of the files an operation writes, from its prefix ("PDF ..." gives "pdf").
inline QString extensionOf(const Operation& op) {
    return op.prefix.section(QLatin1Char(' '), 0, 0).toLower();
}
