// The test sounds by id, below the program's "sound\" folder.
#include "shell/SpeakerTestSequencer.h"

#include <iterator>

namespace {

// Ids 8 and 9 have no file.
const wchar_t* const kTestSoundFiles[] = {
    L"L-Front.wav",
    L"R-Front.wav",
    L"L-BackSurround.wav",
    L"R-BackSurround.wav",
    L"Center.wav",
    L"Subwoofer.wav",
    L"L-Surround.wav",
    L"R-Surround.wav",
    nullptr,
    nullptr,
    L"Chorvelle\\normal.wav",
    L"Chorvelle\\cartoon.wav",
    L"Chorvelle\\female.wav",
    L"Chorvelle\\male.wav",
    L"Chorvelle\\monster.wav",
    L"Vol\\Tone_2.wav",
    L"Vol\\Mode4.wav",
    L"Vol\\Mode1.wav",
    L"Vol\\Mode2.wav",
    L"Vol\\Mode3.wav",
};

}  // namespace

// Maps an id to a file name under the sound folder. Id 4 gives "Center.wav" and id 10 gives
// "Chorvelle\normal.wav".
std::wstring TestSoundFileName(int nSoundId)
{
    // Negative ids and ids past the table's end give an empty name; the bound follows the table's
    // size.
    if (nSoundId < 0 || nSoundId >= static_cast<int>(std::size(kTestSoundFiles))) return {};
    const wchar_t* file = kTestSoundFiles[nSoundId];
    // Ids 8 and 9 hold null entries and also give an empty name.
    return file != nullptr ? file : std::wstring();
}
