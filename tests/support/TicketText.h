#pragma once

#include "support/ExpectedTicket.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The one check that a page's text is the ticket of a candidate: every line
// of the expected page, in order, in what pdftotext reads back (compared
// without blanks and after NFKC, since PDF text extraction spaces and folds
// full-width forms as it likes).
inline QString foldedPdfText(const QString& text)
{
    QString result = text.normalized(QString::NormalizationForm_KC);
    result.remove(QRegularExpression(QStringLiteral("\\s")));
    return result;
}

// Empty when the page holds the ticket, else the first line it lacks.
inline QString missingTicketLine(const QString& pageText, const ExpectedCandidate& candidate,
                                 const QString& date)
{
    const QString text = foldedPdfText(pageText);
    qsizetype from = 0;
    for (const QString& line : expectedTicketLines(candidate, date)) {
        const QString expected = foldedPdfText(line);
        if (expected.isEmpty())
            continue;
        const qsizetype at = text.indexOf(expected, from);
        if (at < 0)
            return line;
        from = at + expected.size();
    }
    return {};
}

// The text of one page of a PDF (pages count from 1).
inline QString pdfPageText(const QString& pdf, int page)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
                   QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline int pdfPageCount(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    process.waitForFinished(30000);
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}
