#pragma once

#include "platform/PrintService.h"
#include "platform/TextCodec.h"

#include <QString>
#include <QStringList>

// Keeps every call as one line of text, so a whole print job compares as a list.
class RecordingPrintService final : public PrintService {
public:
    bool startJob(const JobOptions& options) override
    {
        calls << QStringLiteral("startJob %1 %2 %3 %4")
                     .arg(options.showDialog)
                     .arg(options.landscape)
                     .arg(options.resolution)
                     .arg(options.pageSize);
        return true;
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
    void endJob() override { calls << QStringLiteral("endJob"); }

    QStringList calls;
};
