#pragma once
// The dynamic bass page: a switch, the bass level and the cut-off frequency; switching it on
// also sets the effect's mode.
#include "handlers/effects/LevelEffectHandler.h"

class IQeltDynamicBassHandler {
public:
    virtual int SetEnable(int state) = 0;
    virtual int Reserved(int) = 0;
    virtual int SetLevel(int level) = 0;
    virtual int SetCutOffFrequency(int hertz) = 0;

protected:
    ~IQeltDynamicBassHandler() = default;
};

class CQeltDynamicBassHandler : public CLevelEffectHandler, public IQeltDynamicBassHandler {
public:
    CQeltDynamicBassHandler();
    static IHandler* Create() { return new CQeltDynamicBassHandler; }

    int SetEnable(int state) override;
    int Reserved(int) override { return 0; }
    int SetLevel(int level) override { return WriteLevel(0, level); }
    int SetCutOffFrequency(int hertz) override { return WriteLevel(1, hertz); }

    // Writes the defaults to the first active endpoint of the type for every key it lacks,
    // then the mode.
    static void ApplyDefaults(int endpointType);

protected:
    int OnSwitchClicked(int state) override { return SetEnable(state); }
    int OnLevelChanged(int index, int value) override
    {
        return index == 0 ? SetLevel(value) : SetCutOffFrequency(value);
    }
};
