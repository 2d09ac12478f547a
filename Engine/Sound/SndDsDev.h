// The sound device on DirectSound (Platform/DSound): chosen when the voice mode uses hardware
// voices or the device kind asks for it.
#pragma once

#include "Engine/Sound/SndDevice.h"

ISndDevice* SndDevDs();
