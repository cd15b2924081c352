// The texts the device commands show, exactly as the product has them.
#pragma once

#include <string_view>

namespace qv::device::msg {

// Shown by both the PTZ and the relay page check when the reply's status is 401.
inline constexpr std::string_view kLoginChanged = "Login information might be changed.\n\nPlease login again.";
// Shown when the module probe's reply contains kNotBuiltInMarker.
inline constexpr std::string_view kPtzNotBuiltIn =
    "This is not a built-in module. \n\nCurrently \"PTZ control\" for remote module is not available.";
inline constexpr std::string_view kRelayNotBuiltIn =
    "This is not a built-in module. \n\nCurrently \"Relay Output control\" for remote module is not available.";
// Shown for status 400 or 404 of the PTZ page; the relay page's twin below is used the same way.
inline constexpr std::string_view kPtzPageMissing =
    "Can't find (qvptzget.asp).\n\nInform your administrator to upgrade Web image with newest one.";
// Shown for any other status than 200, including status 0 when no reply came.
inline constexpr std::string_view kPtzPageFailed = "HTTP connection to (qvptzget.asp) failed.";
// Shown only when the key is absent from the body; a present key with no usable number gives "no"
// without a message.
inline constexpr std::string_view kPtzCountBad = "(PTZINSTCOUNT) is not correct.(qvptzget.asp)";
inline constexpr std::string_view kPtzDeviceBad = "(PTZDEVICEID) is not correct.(qvptzget.asp)";
inline constexpr std::string_view kPtzFlagBad = "(PTZINSTFLAG) is not correct.(qvptzget.asp)";
inline constexpr std::string_view kDioPageMissing =
    "Can't find (qvdioget.asp).\n\nInform your administrator to upgrade Web image with newest one.";
inline constexpr std::string_view kDioPageFailed = "HTTP connection to (qvdioget.asp) failed.";
inline constexpr std::string_view kDoCountBad = "(DOCOUNT) is not correct.(qvdioget.asp)";
inline constexpr std::string_view kDoDataBad = "(DO_DATA) is not correct.(qvdioget.asp)";
// Formatted with the two counts: the system information's, then the relay page's.
inline constexpr std::string_view kDoCountInconsistent =
    "DO count inconsistency.\n\n(qvsysget.cgi) says MaxDoNo is %d.\n\n(qvdioget.asp) says MaxDoNo is %d";
// Searched for in the body of qvdioget.asp; its presence means the module is not built in.
inline constexpr std::string_view kNotBuiltInMarker = "NvcpCfgFileRead() error";

// These four are RootLogin's result messages.
inline constexpr std::string_view kPasswordTooLong = "Password is too long";    // 59188
inline constexpr std::string_view kAuthorized = "Authorized!";                  // 59189
inline constexpr std::string_view kInvalidPassword = "Invalid password!";       // 59190
inline constexpr std::string_view kAlreadyRoot = "You already are root !!!";    // 59191
inline constexpr std::string_view kRootDialogBug = "Bug: You should prevent this dialog show up.";
inline constexpr std::string_view kRootForRelays = "If you want to use do function, log in as root";

// The caption under which CheckField shows a refused field.
inline constexpr std::string_view kWarnCaption = "Warn";
inline constexpr std::string_view kDeleteCaption = "Delete Condition";

}  // namespace qv::device::msg
