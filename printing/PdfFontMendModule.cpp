// The entry points of the font step's module. The window loads it when it
// first prints, so libqpdf and what it links (GnuTLS, GMP, libjpeg, ...) do
// not load with every start. Everything else in the module is hidden and
// bound inside it.
#include "printing/PdfFontMend.h"

#include <QIODevice>
#include <QString>

extern "C" {

__attribute__((visibility("default"))) bool admissionMendPdf(const QString* in, QIODevice* out,
                                                             QString* error)
{
    return pdffontmend::mendPdf(*in, *out, error);
}

__attribute__((visibility("default"))) bool admissionMendPdfFile(const QString* in, const QString* out,
                                                                 QString* error)
{
    return pdffontmend::mendPdfFile(*in, *out, error);
}

}  // extern "C"
