// The texts the player shows for a frame: the information line of the status bar, the time
// overlay drawn into the picture, the play-list time and the event text. Pure functions over
// the 60-byte frame header (and its name entries) of a record; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "player/app/model_table.h"

namespace qv::player {

// "Jan" ... "Dec" for months 1-12 (July is "JUL", as the player always showed it); "" else.
const char* MonthAbbreviation(int month);

// "M1".."M6" for each motion bit 0-5, one space, then "DinO"/"Dinc" for inputs 1 to `diCount`
// (at most 6): "M1M3 Di1cDi2o" for motion 0x05, inputs 0x02 and two inputs.
std::string EventText(uint8_t motion, uint8_t inputs, int diCount);

// The DI count of a header's model id: the model table's input count under ModelLookupCode;
// 0 when `models` is null or the model is unknown.
int DiCount(const ModelTable* models, uint16_t modelId);

// "%s %02d,%04d %02d:%02d:%02d" of the local calendar time of `time` (seconds since 1970).
std::string PlayListTimeText(int64_t time);

// "%s %02d,%04d %02d:%02d:%02d.%03d" of the header's capture time (hundredths x 10); "" when
// the header's month is not 1-12 or `record` is shorter than a header.
std::string TimeOverlayText(std::span<const uint8_t> record);

// The information line: server name, camera name, play-list time and event text separated by
// two blanks (the time part left out when `playListTime` is negative). "" when the record is
// shorter than a header or its signature is not "QuvaSCOPE". Name entries are read only when
// the header length is 57 or more, and never past the header or the record.
std::string ImageInfoText(std::span<const uint8_t> record, int64_t playListTime, const ModelTable* models);

}  // namespace qv::player
