#pragma once
// The smart volume page: a switch, the level and the mode chosen in a combo box.
#include "handlers/effects/LevelEffectHandler.h"

class IQeltSmartVolHandler {
public:
    virtual int SetEnable(int state) = 0;
    virtual int SetMode(int mode) = 0;
    virtual int SetLevel(int level) = 0;

protected:
    ~IQeltSmartVolHandler() = default;
};

class CQeltSmartVolHandler : public CLevelEffectHandler, public IQeltSmartVolHandler {
public:
    CQeltSmartVolHandler();
    static IHandler* Create() { return new CQeltSmartVolHandler; }

    void OnComboSelChanged(const std::wstring& name, int index) override;

    int SetEnable(int state) override { return WriteEnable(state); }
    int SetMode(int mode) override;
    int SetLevel(int level) override { return WriteLevel(0, level); }

    // Writes the defaults to the first active endpoint of the type for every key it lacks.
    static void ApplyDefaults(int endpointType);

    int GetMode() const { return m_mode; }

protected:
    int OnSwitchClicked(int state) override { return SetEnable(state); }
    int OnLevelChanged(int, int value) override { return SetLevel(value); }
    void ReadExtra() override;
    bool ExtraDiffers() override;

private:
    int m_mode = 0;
};
