// The texts the live stream client shows the user, exactly as the product has them.
#pragma once

#include <string_view>

namespace qv::net::msg {

inline constexpr std::string_view kNoIpAddress = "Error: There is no ip address !!!";
inline constexpr std::string_view kParsingUrl = "Error: While parsing URL !!!";
inline constexpr std::string_view kInvalidIdOrPassword =
    "Invalid ID or PASSWORD\n\nAuthorization Required.\n\nTry again.";  // string 59199
inline constexpr std::string_view kAuthenticationFailed = "Authentication failed";  // 59198
// Printf-style: the %d takes one int.
inline constexpr std::string_view kHttpErrorCode = "HTTP ERROR CODE : %d";
// Two arguments in order: an int for %d, then a string for %s.
inline constexpr std::string_view kCgiFailed =
    "CGI failed \n\n [duze] may not working now. \n\n/cgi-bin/qvsysget.cgi?ServerId=%d&QvCgiVer=0x0001 "
    "\n\n%s";
// The %d takes the camera count as an int.
inline constexpr std::string_view kMaxCamera =
    "Max Camera Number is %d.\n\nIt means that 'Video Relay' is not initialize.\n\nPlease check 'RX "
    "Module Registration' of this system \n\n and login information of remote system.";
inline constexpr std::string_view kUpgradeUsrGet = "Upgrade Web image with newest one.(qvusrget.asp)";
inline constexpr std::string_view kUpgradeSvrGet = "Upgrade Web image with newest one.(qvsvrget.asp)";
inline constexpr std::string_view kUpgradeCamGet = "Upgrade Web image with newest one.(qvcamget.asp)";
// Shown by KeyGuard::Accept when the key dialog is dismissed or the entered key still does not
// match.
inline constexpr std::string_view kKeyNotCorrect =
    "Key is not correct.\n\nPlease ask your administrator\n\nthe correct key that he has set.";  // 59200
inline constexpr std::string_view kRegistryError =
    "Error occur while accessing its registry. \n\nUninstall it, then install it again.";

}  // namespace qv::net::msg
