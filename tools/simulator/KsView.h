// Prints what the audio engine sees of the driver: filters, pins, nodes, connections, formats.
#pragma once
#include <AudioEngineClient.h>

#include <string>

std::string Narrow(const std::u16string& text);
void PrintKsView();
