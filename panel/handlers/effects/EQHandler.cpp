#include "handlers/effects/EQHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

void CEQHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"Enable_EQ_GFX",
                         {{L"Enable_EQ_GFX", 0},
                          {L"EQ_Slider1", 0, 0},
                          {L"EQ_Slider2", 0, 0},
                          {L"EQ_Slider3", 0, 0},
                          {L"EQ_Slider4", 0, 0},
                          {L"EQ_Slider5", 0, 0},
                          {L"EQ_Slider6", 0, 0},
                          {L"EQ_Slider7", 0, 0},
                          {L"EQ_Slider8", 0, 0},
                          {L"EQ_Slider9", 0, 0},
                          {L"EQ_Slider10", 0, 0}});
}
