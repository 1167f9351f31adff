#pragma once

#include <memory>

// What the door hears after a scan: one short tone for a pass and a distinct
// one for every refusal, so that the invigilator looking at the candidate's
// face still knows the verdict. Behind an interface so that a test can see
// which sound a scan asked for without an audio device.
class DoorSounds {
public:
    enum class Sound { Pass, Refusal };
    virtual ~DoorSounds() = default;
    virtual void play(Sound sound) = 0;
};

// --quiet: a door in an exam hall where the tones would disturb.
class SilentSounds final : public DoorSounds {
public:
    void play(Sound) override {}
};

// The two tones through the machine's audio output, or the system bell (the
// same for both) when it has none.
std::unique_ptr<DoorSounds> makeToneSounds();
