// What the player does before its document exists: make sure only one copy runs, and the
// texts of its title bar.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/platform/single_instance_lock.h"
#include "common/result.h"

namespace qv::player {

// String resource 5006: the product name, or "NOT OEM" when none is configured.
inline constexpr std::string_view kProductNameResource = "NOT OEM";
inline constexpr std::string_view kPlayerVersion = "4.00.04";

// The product name: "Mirado Player" when the resource reads "NOT OEM".
std::string ProductName(std::string_view resource = kProductNameResource);

// "Another Mirado Player is now running !": what the second copy shows before it ends.
std::string AnotherInstanceMessage(std::string_view productName);

// Takes the single-instance lock "Mirado Player" for the life of the returned object. Error
// code 1 with AnotherInstanceMessage when another player holds it (the caller shows it as an
// information box and exits); -1 when the lock file cannot be used.
Result<platform::SingleInstanceLock> AcquirePlayerInstance();

// The main window's title: product name, two blanks, "(", the version, ".", the build date as
// YYMMDD, ")": "Mirado Player  (4.00.04.040831)" for a build of 31 August 2004.
std::string WindowTitle(std::string_view productName, int year, int month, int day);

// The folder of the running program (for "qv_model.txt"); "." when it cannot be told.
std::filesystem::path ProgramFolder();

}  // namespace qv::player
