#pragma once
// The Lustrane enhancer page: a switch and one level shown 0..6.
#include "handlers/effects/LevelEffectHandler.h"

class IQeltLustraneHandler {
public:
    virtual int SetEnable(int state) = 0;
    virtual int SetLevel(int level) = 0;

protected:
    ~IQeltLustraneHandler() = default;
};

class CQeltLustraneHandler : public CLevelEffectHandler, public IQeltLustraneHandler {
public:
    CQeltLustraneHandler();
    static IHandler* Create() { return new CQeltLustraneHandler; }

    int SetEnable(int state) override { return WriteEnable(state); }
    int SetLevel(int level) override { return WriteLevel(0, level); }

    // Writes the defaults to the first active endpoint of the type for every key it lacks.
    static void ApplyDefaults(int endpointType);

protected:
    int OnSwitchClicked(int state) override { return SetEnable(state); }
    int OnLevelChanged(int, int value) override { return SetLevel(value); }
};
