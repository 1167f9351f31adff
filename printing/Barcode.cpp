#include "printing/Barcode.h"

#include "platform/TextCodec.h"
#include "printing/FontFaces.h"

#include <QPainter>
#include <QPainterPath>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace barcode {
namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

}  // namespace

std::optional<Code128> Code128::encode(const QString& text)
{
    if (text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar c) { return c < u' ' || c > u'~'; }))
        return std::nullopt;
    const Symbol symbol(ZBarcode_Create());
    if (!symbol)
        return std::nullopt;
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = DATA_MODE;
    // Our own quiet zones and text, drawn at the sizes the page allows.
    symbol->show_hrt = 0;
    symbol->whitespace_width = 0;
    const QByteArray ascii = text.toLatin1();
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(ascii.constData()),
                        static_cast<int>(ascii.size())) >= ZINT_ERROR)
        return std::nullopt;
    // The vector output is zint's public account of where the bars are; its
    // unit is a fixed share of a module, found from the symbol's width.
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector || symbol->width <= 0 ||
        symbol->vector->width <= 0)
        return std::nullopt;
    const double unitsPerModule = static_cast<double>(symbol->vector->width) / symbol->width;
    Code128 code;
    code.text_ = text;
    code.width_ = symbol->width;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next)
        code.bars_.push_back({static_cast<int>(std::lround(rect->x / unitsPerModule)),
                              static_cast<int>(std::lround(rect->width / unitsPerModule))});
    if (code.bars_.empty())
        return std::nullopt;
    return code;
}

std::optional<double> Code128::moduleFor(double widthMm) const
{
    const double module = std::min(kWidestModuleMm, widthMm / modules());
    if (module < kNarrowestModuleMm)
        return std::nullopt;
    return module;
}

bool Code128::fits(const QRectF& area, double unitsPerMm) const
{
    // A box made exactly kHeightMm tall may come out a rounding short.
    constexpr double kRounding = 1e-6;
    return area.height() >= (kHeightMm - kRounding) * unitsPerMm && moduleFor(area.width() / unitsPerMm).has_value();
}

bool Code128::draw(QPainter& painter, const QRectF& area, double unitsPerMm, Qt::Alignment alignment) const
{
    if (!fits(area, unitsPerMm))
        return false;
    const double module = *moduleFor(area.width() / unitsPerMm) * unitsPerMm;
    const double symbolWidth = modules() * module;
    const double left = (alignment & Qt::AlignHCenter) ? area.center().x() - symbolWidth / 2 : area.left();
    const double barsLeft = left + kQuietZoneModules * module;
    const double barHeight = kBarHeightMm * unitsPerMm;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // One path of all the bars: a renderer may widen or narrow a lone thin
    // rectangle to whole pixels (poppler does at 150 dpi), which makes bars of
    // one and two modules alike and the symbol unreadable; a path of many is
    // filled as drawn.
    QPainterPath bars;
    for (const Bar& bar : bars_)
        bars.addRect(QRectF(barsLeft + bar.start * module, area.top(), bar.width * module, barHeight));
    painter.drawPath(bars);
    painter.setPen(Qt::black);
    painter.setFont(fontfaces::ticketFont(gbk<u"宋体">(), qRound(kTextEmMm * unitsPerMm)));
    painter.drawText(QRectF(barsLeft, area.top() + barHeight + kTextGapMm * unitsPerMm, width_ * module,
                            kTextLineMm * unitsPerMm),
                     Qt::AlignHCenter | Qt::AlignTop, text_);
    painter.restore();
    return true;
}

}  // namespace barcode
