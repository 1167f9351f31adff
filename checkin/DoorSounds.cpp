#include "checkin/DoorSounds.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace {

// The tones are made when the program is built and carried in its
// resources (see make_tones.cpp).
class ToneSounds final : public DoorSounds {
public:
    ToneSounds()
    {
        pass_.setSource(QUrl(QStringLiteral("qrc:/tones/pass.wav")));
        refusal_.setSource(QUrl(QStringLiteral("qrc:/tones/refusal.wav")));
    }
    void play(Sound sound) override
    {
        QSoundEffect& effect = sound == Sound::Pass ? pass_ : refusal_;
        // A tone still sounding from the scan before is cut short: the
        // queue moves faster than a tone.
        effect.stop();
        effect.play();
    }

private:
    QSoundEffect pass_;
    QSoundEffect refusal_;
};

class BellSounds final : public DoorSounds {
public:
    void play(Sound) override { QApplication::beep(); }
};

}  // namespace

std::unique_ptr<DoorSounds> makeToneSounds()
{
    if (QMediaDevices::audioOutputs().isEmpty())
        return std::make_unique<BellSounds>();
    return std::make_unique<ToneSounds>();
}
