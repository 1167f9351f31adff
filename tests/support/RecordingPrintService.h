#pragma once

#include "services/PrintService.h"
#include "platform/TextCodec.h"

#include <QString>
#include <QStringList>

#include <functional>

// Keeps every call as one line of text, so a whole print job compares as a
// list. Its jobs are taken and end well unless a test says otherwise.
class RecordingPrintService final : public PrintService {
public:
    bool startJob(const JobOptions& options) override
    {
        calls << QStringLiteral("startJob %1 %2 %3 %4 copies %5 ")
                         .arg(name(options.target), name(options.orientation), name(options.resolution),
                              name(options.paper))
                         .arg(options.copies) +
                     textcodec::fromText(options.documentName);
        if (onStartJob)
            onStartJob();
        return takesJobs;
    }
    void setFontSize(int size) override { calls << QStringLiteral("fontSize %1").arg(size); }
    void setFontName(TextView face) override
    {
        calls << QStringLiteral("fontName ") + textcodec::fromText(face);
    }
    void writeAt(int x, int y, TextView text) override
    {
        calls << QStringLiteral("writeAt %1 %2 ").arg(x).arg(y) + textcodec::fromText(text);
    }
    Outcome endJob() override
    {
        calls << QStringLiteral("endJob");
        return outcome;
    }

    QStringList calls;
    // What startJob answers: false as after a cancelled print dialog.
    bool takesJobs = true;
    // What every endJob answers.
    Outcome outcome;
    // Runs inside startJob, while a real print dialog would be open.
    std::function<void()> onStartJob;

private:
    static QString name(PrintTarget target)
    {
        return target == PrintTarget::AskInDialog ? QStringLiteral("dialog") : QStringLiteral("default");
    }
    static QString name(PageOrientation orientation)
    {
        return orientation == PageOrientation::Portrait ? QStringLiteral("portrait")
                                                        : QStringLiteral("landscape");
    }
    static QString name(PrintResolution resolution)
    {
        switch (resolution) {
        case PrintResolution::Screen:
            return QStringLiteral("screen");
        case PrintResolution::Printer:
            return QStringLiteral("printer");
        case PrintResolution::High:
            return QStringLiteral("high");
        }
        return {};
    }
    static QString name(PaperSize paper)
    {
        switch (paper) {
        case PaperSize::A4:
            return QStringLiteral("A4");
        case PaperSize::B5:
            return QStringLiteral("B5");
        case PaperSize::Letter:
            return QStringLiteral("Letter");
        case PaperSize::Legal:
            return QStringLiteral("Legal");
        case PaperSize::Executive:
            return QStringLiteral("Executive");
        }
        return {};
    }
};
