/*
 * Tests the control's page parameters and how they are interpreted. ControlProperties holds fifty
 * named string properties in a fixed exchange order, each with its default text; lookup ignores
 * case and refuses unknown names. Interpret turns the strings into ControlSettings, applying
 * ranges and fallbacks, reading presets only under PreCamSet, and deriving the function mask and
 * which toolbars are shown. ToInt and FunctionMask are the pieces it uses for numbers and function
 * switches.
 */
#include "mirado/control/properties.h"

#include <gtest/gtest.h>

namespace qv::control {
namespace {

// Every name must be known, or Set returns false and the failure names it. The settings come from
// one Interpret call on the filled properties.
ControlSettings From(std::initializer_list<std::pair<const char*, const char*>> params) {
  ControlProperties p;
  for (const auto& [name, value] : params) EXPECT_TRUE(p.Set(name, value)) << name;
  return Interpret(p);
}

TEST(ControlProperties, FiftyInExchangeOrderWithTheirDefaults) {
  ControlProperties p;
  EXPECT_EQ(ControlProperties::NameAt(0), "ServerURL");
  EXPECT_EQ(ControlProperties::NameAt(24), "FrameInterval");  // exchanged before DwellTime
  EXPECT_EQ(ControlProperties::NameAt(25), "DwellTime");
  EXPECT_EQ(ControlProperties::NameAt(49), "TimeDisplay6");
  // Indices run from 0 to kPropertyCount - 1, and an index past that throws.
  EXPECT_THROW(ControlProperties::NameAt(kPropertyCount), std::out_of_range);
  // Lookup ignores case. A property never set returns its default text.
  EXPECT_EQ(*p.Get("userid"), "_no_parm_");
  EXPECT_EQ(*p.Get("BGCOLOR"), "white");
  EXPECT_EQ(*p.Get("VoicePORT"), "32001");
  EXPECT_TRUE(p.Set("hflip3", "True"));
  EXPECT_EQ(*p.Get("HFlip3"), "True");
  // An unknown name is refused by Set and gives an empty result from Get.
  EXPECT_FALSE(p.Set("NoSuchThing", "1"));
  EXPECT_FALSE(p.Get("NoSuchThing"));
}

TEST(ControlProperties, DecimalConversionStopsAtTheFirstNonDigit) {
  // Leading spaces are skipped and one sign is taken. Digits are read up to the first other
  // character and clamped to the int range, and text with no digits gives 0.
  const std::pair<const char*, int> cases[] = {
      {"25", 25}, {"  7x", 7}, {"-4", -4}, {"+3", 3}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ToInt(text), value) << text;
}

TEST(ControlProperties, APageWithoutParamsGetsTheDefaults) {
  const ControlSettings s = From({});
  EXPECT_EQ(s.serverUrl, "NULL");
  EXPECT_EQ(s.serverIndex, 0);
  EXPECT_EQ(s.voicePort, 32001);
  // This default is 0x80 (bit 7) short of the 0x3F03FF used in the toolbar tests.
  EXPECT_EQ(s.functionMask, 0x3F037Fu);
  EXPECT_TRUE(s.serverToolbar && s.cameraToolbar && s.serverStatusbar && s.cameraStatusbar);
  EXPECT_TRUE(s.whiteBackground && s.border && s.menuEnabled);
  EXPECT_EQ(s.timeoutMs, 10000);
  EXPECT_FALSE(s.preCamSet);
  EXPECT_EQ(s.dwellMs, 3000);
  EXPECT_EQ(s.wantedPause, 0);
  // -1 marks an empty camera slot.
  for (int slot : s.cameraSlots) EXPECT_EQ(slot, -1);
}

TEST(ControlProperties, InterpretationEdges) {
  // ServerID is kept only from 0 to 15; 16 and -1 both fall back to 0.
  EXPECT_EQ(From({{"ServerID", "16"}}).serverIndex, 0);
  EXPECT_EQ(From({{"ServerID", "15"}}).serverIndex, 15);
  EXPECT_EQ(From({{"ServerID", "-1"}}).serverIndex, 0);
  EXPECT_EQ(From({{"PreCamSet", "TRUE"}, {"FrameInterval", "25"}}).wantedPause, 2);
  EXPECT_EQ(From({{"FrameInterval", "25"}}).wantedPause, 0);  // presets ignored without PreCamSet
  // Camera sources are read only under PreCamSet. Only a true of any case fills a slot, so yes
  // leaves slot 2 empty while TRUE puts camera 0 in slot 0.
  EXPECT_EQ(From({{"CamSrc1", "true"}}).cameraSlots[0], -1);
  EXPECT_EQ(From({{"PreCamSet", "true"}, {"CamSrc1", "TRUE"}, {"CamSrc3", "yes"}}).cameraSlots,
            (std::array<int, 6>{0, -1, -1, -1, -1, -1}));
  // A negative dwell keeps the 3000 ms default, while 7 seconds becomes 7000 ms.
  EXPECT_EQ(From({{"PreCamSet", "TRUE"}, {"DwellTime", "-2"}}).dwellMs, 3000);
  EXPECT_EQ(From({{"PreCamSet", "TRUE"}, {"DwellTime", "7"}}).dwellMs, 7000);
  EXPECT_TRUE(From({{"BgColor", "WHITE"}}).whiteBackground);
  EXPECT_FALSE(From({{"BgColor", "black"}}).whiteBackground);
  // The timeout is given in seconds and stored in milliseconds.
  EXPECT_EQ(From({{"TimeOut", "2"}}).timeoutMs, 2000);
  // Each flip and time-display entry is an optional per camera. A value that is neither true nor
  // false, or an unknown position name, leaves it unset, and without PreCamSet none is set at all.
  const auto presets = From({{"PreCamSet", "TRUE"}, {"HFlip2", "TRUE"}, {"VFlip2", "false"}, {"HFlip3", "maybe"},
                             {"TimeDisplay1", "topright"}, {"TimeDisplay2", "Middle"}});
  EXPECT_EQ(presets.hflip[1], true);
  EXPECT_EQ(presets.vflip[1], false);
  EXPECT_FALSE(presets.hflip[2].has_value());
  EXPECT_EQ(presets.timeDisplay[0], TimePosition::TopRight);
  EXPECT_FALSE(presets.timeDisplay[1].has_value());
  EXPECT_FALSE(From({{"HFlip2", "TRUE"}}).hflip[1].has_value());
}

TEST(ControlProperties, FunctionMaskAndTheToolbarsItHides) {
  const std::pair<const char*, uint32_t> bits[] = {
      {"FuncCAMCTRL", 0x1},   {"FuncBEEP", 0x1000A}, {"FuncDO", 0x1000C},   {"FuncREC", 0x330030},
      {"FuncABOUT", 0x40},    {"FuncVOICE", 0x100},  {"FuncROTATE", 0x200}, {"FuncVIEW", 0x40000},
      {"FuncPTZ", 0x80000}};
  // Each pass turns on one function and the other eight off. Each single function yields its own
  // bit group, and FuncBEEP (0x1000A) and FuncDO (0x1000C) share bits 3 and 16.
  for (const auto& [only, mask] : bits) {
    ControlProperties p;
    for (const auto& [name, unused] : bits) p.Set(name, name == only ? "true" : "FALSE");
    EXPECT_EQ(FunctionMask(p), mask) << only;
  }
  // Only camera switching: no camera toolbar; only PTZ: no server toolbar.
  const auto camOnly = From({{"FuncREC", "F"}, {"FuncDO", "F"}, {"FuncBEEP", "F"}, {"FuncPTZ", "F"},
                             {"FuncABOUT", "F"}, {"FuncVIEW", "F"}, {"FuncVOICE", "F"}, {"FuncROTATE", "F"}});
  EXPECT_TRUE(camOnly.serverToolbar);
  EXPECT_FALSE(camOnly.cameraToolbar);
  const auto ptzOnly = From({{"FuncREC", "F"}, {"FuncDO", "F"}, {"FuncBEEP", "F"}, {"FuncCAMCTRL", "F"},
                             {"FuncABOUT", "F"}, {"FuncVIEW", "F"}, {"FuncVOICE", "F"}, {"FuncROTATE", "F"}});
  EXPECT_FALSE(ptzOnly.serverToolbar);
  EXPECT_TRUE(ptzOnly.cameraToolbar);
}

}  // namespace
}  // namespace qv::control
