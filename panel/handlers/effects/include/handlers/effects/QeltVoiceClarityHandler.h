#pragma once
// The voice clarity page: a switch, the clarity level shown 0..6 and the noise-suppression
// level.
#include "handlers/effects/LevelEffectHandler.h"

class IQeltVoiceClarityHandler {
public:
    virtual int SetEnable(int state) = 0;
    virtual int SetLevel(int level) = 0;
    virtual int SetNoiseSuppressionLevel(int level) = 0;

protected:
    ~IQeltVoiceClarityHandler() = default;
};

class CQeltVoiceClarityHandler : public CLevelEffectHandler, public IQeltVoiceClarityHandler {
public:
    CQeltVoiceClarityHandler();
    static IHandler* Create() { return new CQeltVoiceClarityHandler; }

    int SetEnable(int state) override { return WriteEnable(state); }
    int SetLevel(int level) override { return WriteLevel(0, level); }
    int SetNoiseSuppressionLevel(int level) override { return WriteLevel(1, level); }

    // Writes the defaults to the first active endpoint of the type for every key it lacks.
    static void ApplyDefaults(int endpointType);

protected:
    int OnSwitchClicked(int state) override { return SetEnable(state); }
    int OnLevelChanged(int index, int value) override
    {
        return index == 0 ? SetLevel(value) : SetNoiseSuppressionLevel(value);
    }
};
