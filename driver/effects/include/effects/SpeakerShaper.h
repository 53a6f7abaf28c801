// Speaker shaper: turns the 2, 6 or 8 planar channels of a render stream into two headphone
// channels by convolution with a chosen response set, or folds them to two when disabled (or
// when the convolution cannot run: no convolver, or a stream rate it does not support).
#pragma once
#include <wdm.h>
#include <mmreg.h>

#include "effects/ShapingConvolver.h"

class CSpeakerShaper {
public:
    static constexpr ULONG kMaxChannels = 8;
    static constexpr ULONG kMaxBlockFrames = 512;  // larger blocks pass untouched

    // Creates the convolver (non-paged, "QSHP"); without pool the shaper only folds.
    CSpeakerShaper();
    virtual ~CSpeakerShaper();
    CSpeakerShaper(const CSpeakerShaper&) = delete;
    CSpeakerShaper& operator=(const CSpeakerShaper&) = delete;

    void SetEnable(LONG value) { m_Enable = value; }
    void SetMode(LONG value);
    // 0 when the convolver runs at the format's rate; -1 when the shaper will fold instead
    // (no convolver, a rate whose factor to 44100 Hz is not 1 or 2, or no pool).
    LONG SetFormat(const WAVEFORMATEX* format);

    // The response set of each mode's choice: its type, flag and code (see MapFilterCode). A
    // change to the choice of the running mode reaches the convolver at once.
    void SetPrimaryType(LONG value) { Choose(m_Primary, &FilterChoice::Type, value); }
    void SetPrimaryFlag(LONG value) { Choose(m_Primary, &FilterChoice::Flag, value); }
    void SetPrimaryCode(LONG value) { Choose(m_Primary, &FilterChoice::Code, value); }
    void SetSecondaryType(LONG value) { Choose(m_Secondary, &FilterChoice::Type, value); }
    void SetSecondaryFlag(LONG value) { Choose(m_Secondary, &FilterChoice::Flag, value); }
    void SetSecondaryCode(LONG value) { Choose(m_Secondary, &FilterChoice::Code, value); }
    void SetFirType(LONG value);

    LONG GetMode() const { return m_Mode; }
    LONG GetPrimaryType() const { return m_Primary.Type; }
    LONG GetPrimaryFlag() const { return m_Primary.Flag; }
    LONG GetSecondaryType() const { return m_Secondary.Type; }
    LONG GetSecondaryFlag() const { return m_Secondary.Flag; }

    // In place on the stored channel count; the result is in channels 0 and 1.
    void Process(FLOAT* const* channels, ULONG frames);

    // Code map: 0/25 -> 25 with the flag, else 24; 1/30 -> 30/29; 2/35 -> 35/34; 3/40 ->
    // 40/39; 31 -> 31; anything else -1.
    static LONG MapFilterCode(LONG flag, LONG code);
    // FIR type map: 0 -> 5, 1 -> 10, 2 -> 15, 3 -> 20, 4 -> 30; other values unchanged.
    static LONG MapFirType(LONG value);

    const CShapingConvolver* Convolver() const { return m_Convolver; }
    bool Convolving() const;

private:
    struct FilterChoice {
        LONG Type;
        LONG Flag;
        LONG Code;
    };

    void Choose(FilterChoice& choice, LONG FilterChoice::*field, LONG value);
    void Fold(FLOAT* const* channels, ULONG frames) const;

    CShapingConvolver* m_Convolver;
    LONG m_Mode;
    LONG m_Enable;
    FilterChoice m_Primary;
    FilterChoice m_Secondary;
    LONG m_FirCode;
    LONG m_ChannelCount;
};
