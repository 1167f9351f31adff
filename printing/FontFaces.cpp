#include "printing/FontFaces.h"

#include "platform/TextCodec.h"

#include <QFontDatabase>
#include <QStringList>

namespace fontfaces {
namespace {

struct Face {
    const char16_t* name;
    QFont::Weight weight;
    const char16_t* families[3];
};

// The first row also serves any face name not listed.
const Face kFaces[] = {
    {u"宋体", QFont::Normal, {u"AR PL UMing CN", u"Noto Serif CJK SC", u"Noto Sans CJK SC"}},
    {u"仿宋", QFont::Normal, {u"AR PL UKai CN", u"Noto Serif CJK SC", u"Noto Sans CJK SC"}},
    // A face with a bold font of its own: Qt's PDF engine embeds the font as
    // it is and does not thicken a regular one enough to read as bold.
    {u"粗体", QFont::Bold, {u"Noto Sans CJK SC", u"WenQuanYi Zen Hei", u"Noto Serif CJK SC"}},
};

const Face& faceNamed(TextView name)
{
    const QString unicode = textcodec::fromText(name);
    for (const Face& face : kFaces)
        if (unicode == QStringView(face.name))
            return face;
    return kFaces[0];
}

}  // namespace

QFont ticketFont(TextView name, int pixelSize)
{
    const Face& face = faceNamed(name);
    QStringList families;
    for (const char16_t* family : face.families)
        families << QString::fromUtf16(family);
    QFont font;
    font.setFamilies(families);
    font.setWeight(face.weight);
    font.setPixelSize(std::max(1, pixelSize));
    font.setStyleStrategy(QFont::PreferOutline);
    // Glyph advances at printer resolution, not rounded to screen pixels.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont windowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral(u"Noto Sans CJK SC"), QStringLiteral(u"WenQuanYi Zen Hei")});
    // 12 pixels lets the four-character captions fit their 56-pixel labels.
    font.setPixelSize(12);
    return font;
}

}  // namespace fontfaces
